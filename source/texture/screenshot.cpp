#include <kelo/texture/screenshot.hpp>

#include <kelo/platform/Window.hpp>

#include <GL/glew.h>

#include <cstddef>
#include <vector>

namespace kelo {

TextureBuffer read_pixels(int width, int height, unsigned int format) {
    if (width <= 0 || height <= 0) {
        return {};
    }
    const auto across = static_cast<unsigned int>(width);
    const auto down = static_cast<unsigned int>(height);
#ifdef __EMSCRIPTEN__
    // WebGL reads RGBA bytes alone: RGB is what is left once the alpha goes.
    if (format == GL_RGB) {
        const TextureBuffer rgba = read_pixels(width, height, GL_RGBA);
        std::vector<unsigned char> rgb;
        rgb.reserve(std::size_t{across} * down * 3);
        for (std::size_t i = 0; i < std::size_t{across} * down; ++i) {
            rgb.insert(rgb.end(), rgba.data_ptr() + i * 4, rgba.data_ptr() + i * 4 + 3);
        }
        return {across, down, rgb.data(), GL_RGB};
    }
#endif
    std::vector<unsigned char> pixels(std::size_t{across} * down *
                                      TextureBuffer::BytePerPixel(format));
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Rows tightly packed, whatever their length.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // OpenGL reads the bottom row first; a picture file starts with the top one.
    TextureBuffer picture(across, down, pixels.data(), format);
    picture.flipVerticaly();
    return picture;
}

TextureBuffer screenshot(const Window& window) {
    const glm::ivec2 size = window.framebufferSize();
    if (size.x <= 0 || size.y <= 0) {
        return {};
    }
    window.makeCurrent();
    GLint readFramebuffer = 0;
    GLint readBuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The back buffer: some drivers, Mesa's software rasteriser among them, read the front one
    // as black.
    glReadBuffer(GL_BACK);
    TextureBuffer picture = read_pixels(size.x, size.y, GL_RGB);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    return picture;
}

} // namespace kelo
