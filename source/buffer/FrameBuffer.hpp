#pragma once

#include <kelo/buffer/Buffer.hpp>
#include <kelo/texture/Texture.hpp>

namespace kelo {

class Context;

/// An off-screen render target of a fixed size: an RGBA colour texture and a depth-stencil
/// renderbuffer.
class FrameBuffer final : public Buffer {
public:
    /// Builds the target and leaves it bound; throws std::runtime_error when OpenGL finds it
    /// incomplete, after deleting what it made.
    FrameBuffer(unsigned int width, unsigned int height);
    /// Deletes the names on the context that made them.
    ~FrameBuffer();

    FrameBuffer(const FrameBuffer&) = delete; // one owner per GL name
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    /// Binds the framebuffer and tells whether OpenGL finds it complete; it stays bound.
    bool usable() const;

    void bind() const override;
    /// Binds the window's framebuffer, whichever one is bound.
    void unbind() const override;
    GLuint identifier() const override { return m_framebuffer; }

    /// The colour attachment.
    const Texture& texture() const { return m_texture; }

    /// Binds the window's framebuffer.
    static void BindDefaultFrameBuffer();

private:
    const Context* m_context;
    GLuint m_framebuffer = 0;
    GLuint m_renderbuffer = 0;
    Texture m_texture{0, GL_TEXTURE_2D};
};

} // namespace kelo
