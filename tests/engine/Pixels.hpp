#pragma once

#include <kelo/texture/Texture.hpp>

#include <GL/glew.h>

#include <array>

namespace kelo::test {

using Rgba = std::array<unsigned char, 4>;

/// A 1 × 1 texture of one colour.
inline Texture plain(const Rgba& colour) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(1, 1, colour.data(), GL_RGBA);
    return texture;
}

/// The pixel at (x, y) of the bound framebuffer's colour buffer.
inline Rgba pixel(int x, int y) {
    Rgba bytes{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

} // namespace kelo::test
