#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kelo::bench {

/// What both sides draw in one case: four cube pictures and the images' places, the same pixels
/// and positions for the engine and the reference.
struct Scene {
    /// Which pictures the images use.
    enum class Pictures {
        Interleaved, ///< picture = column % 4: neighbours in drawing order almost always differ
        One,         ///< every image shows the first picture
    };

    /// One image: its lower left corner in window pixels (y up) and the index of its picture.
    struct Image {
        float x = 0.0f;
        float y = 0.0f;
        int picture = 0;
    };

    /// Images and pictures are Size × Size pixels.
    static constexpr int Size = 32;

    /// The first `count` cells, row by row, of a square isometric grid of ceil(sqrt(count))
    /// columns whose centre is the window's centre.
    Scene(std::size_t count, unsigned short width, unsigned short height, Pictures use);

    unsigned short width = 0;
    unsigned short height = 0;
    /// Red, green, blue and yellow cubes, RGBA with one byte per channel, bottom row first.
    std::array<std::vector<unsigned char>, 4> pictures;
    /// Back to front: greatest y first, then greatest x, the order the engine draws in.
    std::vector<Image> images;
};

} // namespace kelo::bench
