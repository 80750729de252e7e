#include "bench.hpp"

#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/scene/Sprite.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

/// A 64 × 32 floor diamond, transparent outside it, and a 32 × 64 tree, transparent round its
/// trunk and crown: the isometric map's overlaps, where most quads have transparent corners.
Atlas mapPictures() {
    std::vector<unsigned char> floor(64 * 32 * 4, 255);
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 64; ++x) {
            const bool inside = std::abs(static_cast<float>(x) - 31.5f) / 32.0f +
                                    std::abs(static_cast<float>(y) - 15.5f) / 16.0f <=
                                1.0f;
            floor[(y * 64 + x) * 4 + 3] = inside ? 255 : 0;
        }
    }
    std::vector<unsigned char> tree(32 * 64 * 4, 255);
    for (std::size_t y = 0; y < 64; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            const auto across = static_cast<float>(x) - 15.5f;
            const bool trunk = y < 24 && std::abs(across) < 3.0f;
            const bool crown = std::hypot(across, static_cast<float>(y) - 42.0f) < 15.0f;
            tree[(y * 32 + x) * 4 + 3] = trunk || crown ? 255 : 0;
        }
    }
    return Atlas({{"floor", TextureBuffer(64, 32, floor.data(), GL_RGBA)},
                  {"tree", TextureBuffer(32, 64, tree.data(), GL_RGBA)}});
}

/// Picks at random points of a map of `range(0)` floor cells, square, with a tree on every
/// eighth cell besides: the sprite under a pointer, after the first pick has read the atlas's
/// alpha.
void pick(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(count)));
    const Atlas atlas = mapPictures();
    SpriteBatch batch(atlas);
    for (std::size_t i = 0; i < count; ++i) {
        const auto column = static_cast<float>(i % side);
        const std::size_t rows = i / side;
        const auto row = static_cast<float>(rows);
        Sprite floor;
        floor.position = {(column - row) * 32.0f, -(column + row) * 16.0f};
        floor.size = {64.0f, 32.0f};
        floor.rect = atlas.rect("floor");
        floor.depth = 1.0f; // under the trees
        batch.add(floor);
        if (i % 8 == 0) {
            Sprite tree = floor;
            tree.position += glm::vec2(16.0f, 8.0f);
            tree.size = {32.0f, 64.0f};
            tree.rect = atlas.rect("tree");
            tree.depth = 0.0f;
            batch.add(tree);
        }
    }
    const float width = static_cast<float>(side) * 32.0f;
    const float height = static_cast<float>(side) * 16.0f;
    std::mt19937 random(1);
    std::uniform_real_distribution<float> across(-width, width);
    std::uniform_real_distribution<float> down(-2.0f * height, 0.0f);
    benchmark::DoNotOptimize(batch.pick({0.0f, 0.0f}));
    std::size_t hits = 0;
    for (auto _ : state) {
        const std::optional<SpriteId> hit = batch.pick({across(random), down(random)});
        hits += hit.has_value();
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(pick)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace kelo
