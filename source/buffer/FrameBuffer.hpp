#pragma once

#include <kelo/buffer/Buffer.hpp>
#include <kelo/texture/Texture.hpp>

namespace kelo {

class Context;

/// An off-screen render target of a fixed size: a colour texture and, unless its format says
/// otherwise, a depth-stencil renderbuffer.
class FrameBuffer final : public Buffer {
public:
    /// How the colour is stored and what goes with it.
    enum class Format {
        /// A texture allocated from RGBA bytes and a depth-stencil renderbuffer.
        RgbaDepthStencil,
        /// An 8-bit texture allocated from BGRA bytes and nothing else: a software rasteriser
        /// keeps its fast path for axis-aligned quads only into such a target.
        Bgra,
        /// The same texture and a depth-stencil renderbuffer, for draws that test either.
        BgraDepthStencil,
    };

    /// Builds the target and leaves it bound; throws std::runtime_error when OpenGL finds it
    /// incomplete, after deleting what it made.
    FrameBuffer(unsigned int width, unsigned int height, Format format = Format::RgbaDepthStencil);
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
