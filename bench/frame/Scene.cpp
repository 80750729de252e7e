#include "frame/Scene.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kelo::bench {
namespace {

/// An isometric cube filling the picture: a light top rhombus over a mid left face and a dark right
/// face, transparent around it, so that blending has real edges to work on.
std::vector<unsigned char> cube(float red, float green, float blue) {
    std::vector<unsigned char> pixels(Scene::Size * Scene::Size * 4, 0);
    for (int row = 0; row < Scene::Size; ++row) {
        for (int column = 0; column < Scene::Size; ++column) {
            const float u =
                std::abs(static_cast<float>(column) + 0.5f - Scene::Size / 2.0f); // from the middle
            const float v = static_cast<float>(row) + 0.5f;                       // from the bottom
            float shade = 0.0f;
            if (u / 16.0f + std::abs(v - 24.0f) / 8.0f <= 1.0f) {
                shade = 1.0f;
            } else if (v >= u / 2.0f && v <= 16.0f + u / 2.0f) {
                shade = column < Scene::Size / 2 ? 0.8f : 0.6f;
            } else {
                continue;
            }
            unsigned char* pixel = &pixels[(static_cast<std::size_t>(row) * Scene::Size +
                                            static_cast<std::size_t>(column)) *
                                           4];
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
      size(Size * scale), pictures{cube(230, 60, 50), cube(70, 200, 80), cube(60, 110, 230),
                                   cube(240, 210, 60)} {
    const std::size_t columns =
        arrangement == Arrangement::Stacked
            ? 10
            : static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    // Cell (column, row) sits at 16·(column − row), 8·(column + row) from the grid's origin; the
    // origin puts the middle of the grid in the middle of the window.
    const float left = width / 2.0f - size / 2.0f;
    const float bottom =
        height / 2.0f - 8.0f * scale * static_cast<float>(columns - 1) - size / 2.0f;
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
    // Stable: images at one place keep the order they were made in, as the engine keeps them.
    std::stable_sort(images.begin(), images.end(), [](const Image& a, const Image& b) {
        return a.y != b.y ? a.y > b.y : a.x > b.x;
    });
    if (moves) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            // A scatter, not every tenth: the movers' runs in the order vary in length.
            if ((i * 2654435761u >> 12) % 10 == 0) {
                moving.push_back(i);
            }
        }
    }
}

float Scene::sway(std::size_t image, int frame) {
    return std::round(7.0f *
                      std::sin(0.2f * static_cast<float>(frame) + static_cast<float>(image)));
}

} // namespace kelo::bench
