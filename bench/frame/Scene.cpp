#include "frame/Scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kelo::bench {
namespace {

/// An isometric cube filling a picture of `width` × `height`: a light top rhombus over a mid left
/// face and a dark right face, transparent around it, so that blending has real edges to work on.
std::vector<unsigned char> cube(int width, int height, float red, float green, float blue) {
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width * height) * 4, 0);
    // The cube's geometry is drawn for 32 × 32 and scaled to the picture.
    const float across = Scene::Size / static_cast<float>(width);
    const float up = Scene::Size / static_cast<float>(height);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const float u = std::abs((static_cast<float>(column) + 0.5f) * across -
                                     Scene::Size / 2.0f);          // from the middle
            const float v = (static_cast<float>(row) + 0.5f) * up; // from the bottom
            float shade = 0.0f;
            if (u / 16.0f + std::abs(v - 24.0f) / 8.0f <= 1.0f) {
                shade = 1.0f;
            } else if (v >= u / 2.0f && v <= 16.0f + u / 2.0f) {
                shade = 2 * column < width ? 0.8f : 0.6f;
            } else {
                continue;
            }
            unsigned char* pixel = &pixels[(static_cast<std::size_t>(row * width + column)) * 4];
            pixel[0] = static_cast<unsigned char>(red * shade);
            pixel[1] = static_cast<unsigned char>(green * shade);
            pixel[2] = static_cast<unsigned char>(blue * shade);
            pixel[3] = 255;
        }
    }
    return pixels;
}

} // namespace

Scene::Scene(std::size_t count, unsigned short windowWidth, unsigned short windowHeight,
             Pictures use, Arrangement arrangement, bool moves, float scale)
    : width(windowWidth), height(windowHeight),
      pictureWidth(arrangement == Arrangement::Small ? 8 : Size),
      pictureHeight(arrangement == Arrangement::Small ? 12 : Size),
      drawnWidth(arrangement == Arrangement::Small ? 8.0f : Size * scale),
      drawnHeight(arrangement == Arrangement::Small ? 12.0f : Size * scale),
      pictures{cube(pictureWidth, pictureHeight, 230, 60, 50),
               cube(pictureWidth, pictureHeight, 70, 200, 80),
               cube(pictureWidth, pictureHeight, 60, 110, 230),
               cube(pictureWidth, pictureHeight, 240, 210, 60)} {
    if (arrangement == Arrangement::Small) {
        images.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t cell = i % 25'000;
            const std::size_t row = cell / 250;
            const std::size_t level = i / 25'000;
            images.push_back(
                {8.0f + 5.0f * static_cast<float>(cell % 250),
                 8.0f + 7.0f * static_cast<float>(row) + 2.0f * static_cast<float>(level),
                 static_cast<int>(cell % 4)});
        }
        sortBackToFront();
        return;
    }
    const std::size_t columns =
        arrangement == Arrangement::Stacked
            ? 10
            : static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    // Cell (column, row) sits at 16·(column − row), 8·(column + row) from the grid's origin; the
    // origin puts the middle of the grid in the middle of the window.
    const float left = width / 2.0f - drawnWidth / 2.0f;
    const float bottom =
        height / 2.0f - 8.0f * scale * static_cast<float>(columns - 1) - drawnHeight / 2.0f;
    images.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t cell = arrangement == Arrangement::Stacked ? i % 100 : i;
        const float level =
            arrangement == Arrangement::Stacked ? static_cast<float>(i / 100 % 6) : 0.0f;
        const auto column = static_cast<float>(cell % columns);
        const std::size_t whole = cell / columns; // rows below this one
        const auto row = static_cast<float>(whole);
        const int picture = use == Pictures::One ? 0 : static_cast<int>(cell % columns % 4);
        images.push_back({left + 16.0f * scale * (column - row),
                          bottom + 8.0f * scale * (column + row) + 16.0f * scale * level, picture});
    }
    sortBackToFront();
    if (moves) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            // A scatter, not every tenth: the movers' runs in the order vary in length.
            if ((i * 2654435761u >> 12) % 10 == 0) {
                moving.push_back(i);
            }
        }
    }
}

void Scene::sortBackToFront() {
    // Stable: images at one place keep the order they were made in, as the engine keeps them.
    std::stable_sort(images.begin(), images.end(), [](const Image& a, const Image& b) {
        return a.y != b.y ? a.y > b.y : a.x > b.x;
    });
}

float Scene::sway(std::size_t image, int frame) {
    return std::round(7.0f *
                      std::sin(0.2f * static_cast<float>(frame) + static_cast<float>(image)));
}

} // namespace kelo::bench
