#pragma once

#include <kelo/texture/Texture.hpp>

#include <GL/glew.h>

#include <array>
#include <cstddef>
#include <vector>

namespace kelo::test {

using Rgba = std::array<unsigned char, 4>;

/// A 1 × 1 texture of one colour.
Texture plain(const Rgba& colour);

/// The pixel at (x, y) of the bound framebuffer's colour buffer, (0, 0) the lower left. For the
/// window after a step: the front buffer cannot be read back here, but llvmpipe copies the back
/// buffer to the window on a swap and keeps it as it was.
Rgba pixel(int x, int y);
/// The `width` × `height` pixels from the lower left of the bound framebuffer, rows bottom first.
std::vector<Rgba> pixels(int width, int height);
/// What OpenGL holds at level 0 of `texture`: `size` bytes in `format`, rows tightly packed.
std::vector<unsigned char> level0(const Texture& texture, GLenum format, std::size_t size);

} // namespace kelo::test
