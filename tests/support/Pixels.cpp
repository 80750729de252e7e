#include "support/Pixels.hpp"

namespace kelo::test {

Texture plain(const Rgba& colour) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(1, 1, colour.data(), GL_RGBA);
    return texture;
}

Rgba pixel(int x, int y) {
    Rgba bytes{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

std::vector<Rgba> pixels(int width, int height) {
    std::vector<Rgba> read(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    return read;
}

std::vector<unsigned char> level0(const Texture& texture, GLenum format, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    texture.bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
}

} // namespace kelo::test
