#include <kelo/scene/Image.hpp>

#include <kelo/texture/TextureBuffer.hpp>

#include <utility>

namespace kelo {

Image::Image(const std::filesystem::path& path) : m_texture(0, GL_TEXTURE_2D) {
    load(path, false);
}

// Shares the texture from the start: a name of its own would only be dropped at once.
Image::Image(const Texture& texture) : m_texture(texture) {
    link(texture);
}

Image::~Image() {
    ImageSet::Leave(*this);
}

Image::Image(const Image& other) : m_texture(other.m_texture), m_transform(other.m_transform) {}

// A transform owns nothing on the heap: it is copied.
Image::Image(Image&& other) noexcept
    // NOLINTNEXTLINE(performance-move-constructor-init)
    : m_texture(std::move(other.m_texture)), m_transform(other.m_transform), m_sets(other.m_sets) {
    other.m_sets = {};
    ImageSet::Moved(*this, other);
}

Image& Image::operator=(const Image& other) {
    ImageSet::Unsort(*this);
    m_texture = other.m_texture;
    m_transform = other.m_transform;
    ImageSet::Sort(*this);
    return *this;
}

Image& Image::operator=(const Image&& other) noexcept {
    ImageSet::Unsort(*this);
    m_texture = other.m_texture;
    m_transform = std::move(
        other.m_transform); // NOLINT(performance-move-const-arg): takes the const rvalue overload
    ImageSet::Sort(*this);
    return *this;
}

Image& Image::operator=(Image&& other) noexcept {
    if (&other == this) {
        return *this;
    }
    ImageSet::Leave(*this);
    m_texture = std::move(other.m_texture);
    m_transform = other.m_transform;
    m_sets = other.m_sets;
    other.m_sets = {};
    ImageSet::Moved(*this, other);
    return *this;
}

void Image::load(const std::filesystem::path& path, bool flip) {
    TextureBuffer buffer;
    buffer.load(path, flip);
    load(buffer);
}

void Image::load(const TextureBuffer& buffer) {
    setSize(glm::vec2(static_cast<float>(buffer.width()), static_cast<float>(buffer.height())));
    m_texture.store(buffer);
}

void Image::link(const Texture& texture) {
    setSize(glm::vec2(static_cast<float>(texture.width()), static_cast<float>(texture.height())));
    m_texture = texture;
}

void Image::setSize(const glm::vec2& size) {
    m_transform.setScaling(size.x, size.y, 0.0f);
}

// The order's keys change: the groups take the image out of their order first, while its old
// place still finds it.
void Image::setPosition(const glm::vec2& position) {
    ImageSet::Unsort(*this);
    m_transform.setPosition(position.x, position.y, m_transform.z());
    ImageSet::Sort(*this);
}

void Image::setDepth(float depth) {
    ImageSet::Unsort(*this);
    m_transform.setZ(depth);
    ImageSet::Sort(*this);
}

} // namespace kelo
