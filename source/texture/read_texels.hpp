#pragma once

#include <cstdint>
#include <vector>

namespace kelo {

class Texture;

/// Level 0 of the 2D `texture` as RGBA bytes, bottom row first as OpenGL counts texels, read
/// through a framebuffer, which works on every context (WebGL has no read-back of a texture's
/// own). Leaves the read framebuffer bound as it found it.
std::vector<std::uint8_t> read_texels(const Texture& texture);

} // namespace kelo
