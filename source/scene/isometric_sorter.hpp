#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace kelo {

class Image;

/// Where a coordinate places what stands there in the isometric drawing order, as a key that
/// grows along the order: greater coordinates first, -0 level with 0, the infinities at the ends
/// of the numbers and every NaN after every number. Total over every float, so that an order
/// built on it never loops nor breaks whatever the positions; the image groups and the sprite
/// batch both order by it.
inline std::uint32_t isometric_key(float coordinate) {
    // Adding 0 turns -0 into 0. The bits of a float, the sign bit
    // flipped for positives and all of them for negatives, grow with the number; flipped again,
    // they fall with it.
    if (std::isnan(coordinate)) {
        return 0xffffffffu;
    }
    const auto bits = std::bit_cast<std::uint32_t>(coordinate + 0.0f);
    return (bits & 0x80000000u) != 0 ? bits : ~(bits | 0x80000000u);
}

/// The isometric drawing order: images further back come first, by decreasing z, then y, then x
/// as `isometric_key` ranks them; images at one position are ordered by address, so distinct
/// images never tie.
struct isometric_sorter {
    bool operator()(const Image& a, const Image& b) const;
};

} // namespace kelo
