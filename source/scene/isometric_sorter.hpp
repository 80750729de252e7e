#pragma once

namespace kelo {

class Image;

/// The isometric drawing order: images further back come first, by decreasing z, then y, then x;
/// images at one position are ordered by address, so distinct images never tie. A NaN coordinate
/// counts as greater than any number, so the order is total whatever the positions.
struct isometric_sorter {
    bool operator()(const Image& a, const Image& b) const;
};

} // namespace kelo
