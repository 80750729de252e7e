#include <kelo/buffer/FrameBuffer.hpp>

#include <kelo/platform/Context.hpp>

#include <stdexcept>

namespace kelo {

FrameBuffer::FrameBuffer(unsigned int width, unsigned int height, Format format)
    : m_context(&Context::Current()) {
    glGenFramebuffers(1, &m_framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);

    // With alpha, so that what is drawn here can be laid over other layers.
#ifdef __EMSCRIPTEN__
    const bool rgba = true; // WebGL has no BGRA storage
#else
    const bool rgba = format == Format::RgbaDepthStencil;
#endif
    if (rgba) {
        m_texture.store(static_cast<int>(width), static_cast<int>(height), nullptr, GL_RGBA);
    } else {
        // Left unsized, the storage takes the order of the bytes it is allocated from.
        glBindTexture(GL_TEXTURE_2D, m_texture.identifier());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    m_texture.setSmoothing(false);
    m_texture.setWraping(Texture::Wraping::ClampToEdge, 3);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           m_texture.identifier(), 0);
    // Left bound, the picture would be sampled by whatever draws into it next (WebGL refuses).
    Texture::Unbind(GL_TEXTURE_2D);

    if (format != Format::Bgra) {
        glGenRenderbuffers(1, &m_renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, m_renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                              static_cast<GLsizei>(height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  m_renderbuffer);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    if (!usable()) {
        // The destructor will not run for an object that was never built.
        glDeleteRenderbuffers(1, &m_renderbuffer);
        glDeleteFramebuffers(1, &m_framebuffer);
        throw std::runtime_error("Incomplete FrameBuffer.");
    }
}

FrameBuffer::~FrameBuffer() {
    const Context::Scope scope(*m_context);
    glDeleteRenderbuffers(1, &m_renderbuffer);
    glDeleteFramebuffers(1, &m_framebuffer);
}

bool FrameBuffer::usable() const {
    bind();
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

void FrameBuffer::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
}

void FrameBuffer::unbind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void FrameBuffer::BindDefaultFrameBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace kelo
