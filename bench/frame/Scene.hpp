#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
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

    /// Where the images stand.
    enum class Arrangement {
        Spread,  ///< one isometric grid, most of it outside the window when large
        Stacked, ///< a 10 × 10 grid over and over, raised a level at a time: all of it on screen
        Small,   ///< pictures of 8 × 12, on a 250 × 100 grid that fills the window, four deep
    };

    /// Images and pictures are Size × Size pixels.
    static constexpr int Size = 32;

    /// Spread: the first `count` cells, row by row, of a square isometric grid of
    /// ceil(sqrt(count)) columns whose centre is the window's centre. Stacked: cell i % 100 of a
    /// 10 × 10 grid in the middle of the window, raised by 16 pixels (i / 100) % 6 times. With
    /// `moving`, about one image in ten sways left and right as the frames go.
    /// With `scale`, the grid is drawn that much smaller (or larger) about the window's centre,
    /// its images `scale` · Size wide. Small: cell i % 25,000 of a grid of 250 columns 5 pixels
    /// apart and 100 rows 7 apart from (8, 8), raised by 2 pixels (i / 25,000) times; `scale` is
    /// not used.
    Scene(std::size_t count, unsigned short width, unsigned short height, Pictures use,
          Arrangement arrangement = Arrangement::Spread, bool moving = false, float scale = 1.0f);

    /// How far a moving image stands from its place in frame `frame`: less than a quarter of the
    /// distance between neighbours of a row, so the drawing order never changes.
    static float sway(std::size_t image, int frame);

    unsigned short width = 0;
    unsigned short height = 0;
    /// The size of every picture, in pixels: Size × Size, or 8 × 12 for small ones.
    int pictureWidth = Size;
    int pictureHeight = Size;
    /// The size of every image as drawn, in window pixels.
    float drawnWidth = Size;
    float drawnHeight = Size;
    /// Red, green, blue and yellow cubes, RGBA with one byte per channel, bottom row first.
    std::array<std::vector<unsigned char>, 4> pictures;
    /// Back to front: greatest y first, then greatest x, the order the engine draws in.
    std::vector<Image> images;
    /// The indices of the images that move, in drawing order.
    std::vector<std::size_t> moving;
    /// The fragment files of an effect run over the layer, in order; none when empty. Its time
    /// stays 0.
    std::vector<std::filesystem::path> effect;

private:
    void sortBackToFront();
};

} // namespace kelo::bench
