/*
 * Reads a texture back by attaching its level 0 to a temporary framebuffer and copying the pixels
 * out of that.
 */
#include <kelo/texture/read_texels.hpp>

#include <kelo/texture/Texture.hpp>

#include <GL/glew.h>

#include <cstddef>

namespace kelo {

std::vector<std::uint8_t> read_texels(const Texture& texture) {
    const int width = texture.width();
    const int height = texture.height();
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           texture.identifier(), 0);
    // Rows of RGBA bytes are whole words: no pack alignment pads them.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) *
                                   static_cast<std::size_t>(height) * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The caller's framebuffer is bound again before the temporary one is deleted, since deleting
    // a framebuffer that is still bound resets the binding to 0.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    glDeleteFramebuffers(1, &framebuffer);
    return rgba;
}

} // namespace kelo
