#include <kelo/texture/read_alpha.hpp>

#include <kelo/texture/Texture.hpp>
#include <kelo/texture/TextureBuffer.hpp>
#include <kelo/texture/screenshot.hpp>

#include <GL/glew.h>

#include <cstddef>

namespace kelo {

std::vector<std::uint8_t> read_alpha(const Texture& texture) {
    const int width = texture.width();
    const int height = texture.height();
    GLint bound = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &bound);
    // A framebuffer reads on every context, where a texture's own read-back does not.
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           texture.identifier(), 0);
    const TextureBuffer picture = read_pixels(width, height, GL_RGBA);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
    glDeleteFramebuffers(1, &framebuffer);

    // The picture comes top row first; the alpha goes bottom row first, as texels are counted.
    const auto across = static_cast<std::size_t>(width);
    const auto down = static_cast<std::size_t>(height);
    std::vector<std::uint8_t> alpha(across * down);
    for (std::size_t row = 0; row < down; ++row) {
        const unsigned char* from = picture.data_ptr() + (down - 1 - row) * across * 4;
        for (std::size_t column = 0; column < across; ++column) {
            alpha[row * across + column] = from[column * 4 + 3];
        }
    }
    return alpha;
}

} // namespace kelo
