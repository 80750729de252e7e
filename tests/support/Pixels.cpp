/*
 * Makes one-colour textures and reads framebuffer and texture contents back as bytes for tests to
 * compare.
 */
#include "support/Pixels.hpp"

#include <kelo/texture/TextureBuffer.hpp>
#include <kelo/texture/read_texels.hpp>

#include <cstddef>
#include <cstdint>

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
    // Four bytes a pixel keep every row a multiple of the default pack alignment of 4, so rows
    // arrive without padding.
    std::vector<Rgba> read(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, read.data());
    return read;
}

std::vector<unsigned char> level0(const Texture& texture, GLenum format, std::size_t size) {
#ifdef __EMSCRIPTEN__
    // WebGL reads textures only as a framebuffer's attachment, and in RGBA bytes only.
    texture.bind(); // on its unit, as the desktop's reading leaves it
    const std::vector<std::uint8_t> rgba = read_texels(texture);
    const std::size_t channels = TextureBuffer::BytePerPixel(format);
    std::vector<unsigned char> bytes;
    // Keeps the first `channels` bytes of each RGBA texel: with 3 channels, bytes 0 to 2, then 4
    // to 6, until `size` is reached.
    for (std::size_t at = 0; at < rgba.size() && bytes.size() < size; at += 4) {
        bytes.insert(bytes.end(), rgba.begin() + static_cast<std::ptrdiff_t>(at),
                     rgba.begin() + static_cast<std::ptrdiff_t>(at + channels));
    }
    return bytes;
#else
    std::vector<unsigned char> bytes(size);
    texture.bind();
    // With the default alignment of 4, a row of three one-byte texels would take 4 bytes, and the
    // rows could run past `size`.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
#endif
}

} // namespace kelo::test
