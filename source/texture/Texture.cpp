#include <kelo/texture/Texture.hpp>

#include <kelo/platform/Context.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <stdexcept>

namespace kelo {
namespace {

// A new texture object, deleted on its context when the last handle on it goes. Every
// constructor makes its name here, so the context is checked here.
std::shared_ptr<const GLuint> generateName() {
    const Context& context = Context::Current();
    GLuint name = 0;
    glGenTextures(1, &name);
    return {new GLuint(name), [&context](const GLuint* owned) {
                const Context::Scope scope(context);
                glDeleteTextures(1, owned);
                delete owned;
            }};
}

} // namespace

Texture::Texture(unsigned int slot, unsigned int target)
    : m_name(generateName()), m_target(target), m_slot(slot) {}

Texture::Texture(const std::filesystem::path& path, unsigned int slot)
    : Texture(slot, GL_TEXTURE_2D) {
    store(TextureBuffer(path, true));
}

void Texture::bind() const {
    glActiveTexture(GL_TEXTURE0 + m_slot);
    glBindTexture(m_target, identifier());
}

void Texture::bind(unsigned int slot) const {
    m_slot = slot;
    bind();
}

int Texture::width() const {
    return levelParameter(GL_TEXTURE_WIDTH);
}

int Texture::height() const {
    return levelParameter(GL_TEXTURE_HEIGHT);
}

void Texture::setWraping(Wraping mode, unsigned int axes) {
#ifdef __EMSCRIPTEN__
    // WebGL has no border; inside the picture, nearest sampling never reaches past the edge.
    if (mode == Wraping::ClampToBorder) {
        mode = Wraping::ClampToEdge;
    }
#endif
    glBindTexture(m_target, identifier());
    constexpr GLenum coordinates[] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
    for (unsigned int i = 0; i < 3; ++i) {
        if (axes & (1u << i)) {
            glTexParameteri(m_target, coordinates[i], static_cast<GLint>(mode));
        }
    }
}

void Texture::setSmoothing(bool smooth) {
    const GLint filter = smooth ? GL_LINEAR : GL_NEAREST;
    glBindTexture(m_target, identifier());
    glTexParameteri(m_target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(m_target, GL_TEXTURE_MAG_FILTER, filter);
}

void Texture::store(int width, int height, const unsigned char* data, unsigned int format) {
    // Copies may still draw with the current object: this one moves on to a new one and lets the
    // last holder delete the old.
    m_name = generateName();
    m_stored = {width, height};
    glBindTexture(m_target, identifier());
    // Rows are tightly packed, whatever their length.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
#ifdef __EMSCRIPTEN__
    // WebGL stores one or two channels in sized formats only.
    const GLint internalFormat = format == GL_RED  ? GL_R8
                                 : format == GL_RG ? GL_RG8
                                                   : static_cast<GLint>(format);
#else
    const auto internalFormat = static_cast<GLint>(format);
#endif
    glTexImage2D(m_target, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, data);
    // An empty picture has no levels to make; WebGL refuses to try.
    if (width > 0 && height > 0) {
        glGenerateMipmap(m_target);
    }
    setWraping(Wraping::ClampToBorder, 3);
    setSmoothing(false);
}

void Texture::store(int width, int height, const float* data) {
    m_name = generateName();
    glBindTexture(m_target, identifier());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(m_target, 0, GL_RGBA32F, width, height, 0, GL_RGBA, GL_FLOAT, data);
    setWraping(Wraping::ClampToEdge, 3);
    setSmoothing(false);
}

void Texture::store(const TextureBuffer& buffer) {
    if (buffer.empty()) {
        throw std::runtime_error("Cannot store texture.");
    }
    // A grey texture would sample as red alone, or red and green.
    if (buffer.format() == GL_RED || buffer.format() == GL_RG) {
        store(buffer.expanded(false));
        return;
    }
    store(static_cast<int>(buffer.width()), static_cast<int>(buffer.height()), buffer.data_ptr(),
          buffer.format());
}

int Texture::levelParameter(GLenum parameter) const {
    if (!valid()) {
        return 0;
    }
#ifdef __EMSCRIPTEN__
    // WebGL cannot be asked: the size is the one last stored.
    return parameter == GL_TEXTURE_WIDTH ? m_stored[0] : m_stored[1];
#else
    GLint value = 0;
    glBindTexture(m_target, identifier());
    glGetTexLevelParameteriv(m_target, 0, parameter, &value);
    return value;
#endif
}

void Texture::Unbind(unsigned int target) {
    glBindTexture(target, 0);
}

int Texture::CountSlots() {
    return Context::Current().textureUnits();
}

} // namespace kelo
