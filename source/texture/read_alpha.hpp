#pragma once

#include <cstdint>
#include <vector>

namespace kelo {

class Texture;

/// The alpha of level 0 of the 2D `texture`, one byte per texel, bottom row first as OpenGL
/// counts them: what a pick tests against, read back from what the draws sample. Leaves the
/// read framebuffer bound as it found it.
std::vector<std::uint8_t> read_alpha(const Texture& texture);

} // namespace kelo
