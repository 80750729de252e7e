// Animated sprites against the same sprites still: a 1,000,000-sprite isometric map in one sprite
// batch, every sprite playing a walk of 4 frames from its own start at its own rate, beside the
// same map showing each sprite's first frame, both through the same 1280 x 720 view. Runs of the
// two sides alternate; each figure is the median of 5 runs of 1 s. Also: the bytes uploaded and
// heap allocations per frame once the first frame is drawn, with the view still and panning.
//     scripts/with-display.sh build/bench/anim/anim_bench [COUNT]
#include "support/UploadCount.hpp"
#include "support/allocations.hpp"
#include "support/frames.hpp"
#include "support/median.hpp"
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/Animation.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bench = kelo::bench;

namespace {

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int Frames = 4; // of each walk
constexpr float TileWidth = 32.0f;
constexpr float TileHeight = 16.0f;

/// A 32 x 32 picture of one colour with a transparent margin, as a walker's frame has.
kelo::TextureBuffer walker(int shade) {
    std::vector<unsigned char> texels(32 * 32 * 4, 0);
    for (int y = 2; y < 30; ++y) {
        for (int x = 8; x < 24; ++x) {
            unsigned char* texel = texels.data() + (y * 32 + x) * 4;
            texel[0] = static_cast<unsigned char>(60 + shade * 24);
            texel[1] = static_cast<unsigned char>(200 - shade * 16);
            texel[2] = static_cast<unsigned char>(90 + (shade * 37) % 120);
            texel[3] = 255;
        }
    }
    return {32, 32, texels.data(), GL_RGBA};
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
    kelo::Window window;
    window.open("Animated sprites", Width, Height);

    // Four walks of four frames, one per direction a walker faces.
    std::vector<std::pair<std::string, kelo::TextureBuffer>> pictures;
    for (int i = 0; i < 4 * Frames; ++i) {
        pictures.emplace_back(std::to_string(i), walker(i));
    }
    const kelo::Atlas atlas(pictures);
    kelo::SpriteBatch still(atlas);
    kelo::SpriteBatch animated(atlas);
    std::vector<std::uint32_t> walks;
    for (int walk = 0; walk < 4; ++walk) {
        std::vector<kelo::Animation::Frame> frames;
        for (int frame = 0; frame < Frames; ++frame) {
            frames.push_back({.rect = atlas.rect(static_cast<std::size_t>(walk) * Frames +
                                                 static_cast<std::size_t>(frame)),
                              .duration = 120,
                              .offset = glm::vec2(0.0f)});
        }
        walks.push_back(animated.addAnimation(kelo::Animation(std::move(frames))));
    }

    // A square isometric map, one walker standing on each cell.
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::mt19937 random(11);
    std::uniform_real_distribution<float> start(0.0f, 1000.0f);
    std::uniform_real_distribution<float> rate(0.8f, 1.25f);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t row = i / side;
        const auto cx = static_cast<float>(i % side);
        const auto cy = static_cast<float>(row);
        const int walk = static_cast<int>(random() % 4);
        kelo::Sprite sprite;
        sprite.position = {(cx - cy) * TileWidth / 2.0f, -(cx + cy) * TileHeight / 2.0f};
        sprite.size = {32.0f, 32.0f};
        sprite.rect = atlas.rect(static_cast<std::size_t>(walk) * Frames);
        still.add(sprite);
        sprite.animation = walks[static_cast<std::size_t>(walk)];
        sprite.start = start(random);
        sprite.rate = rate(random);
        animated.add(sprite);
    }

    // The view over the middle of the map, and one that pans a pixel a frame.
    const float middle = -static_cast<float>(side) * TileHeight / 2.0f;
    const glm::vec2 corner(-Width / 2.0f, middle - Height / 2.0f);
    const kelo::View view(corner, {Width, Height}, -10.0f, 10.0f);
    const auto drawStill = [&](int) {
        bench::beginFrame(Width, Height);
        still.draw(window, view, {});
    };
    const auto drawAnimated = [&](int frame) {
        animated.setTime(frame * 16.0);
        bench::beginFrame(Width, Height);
        animated.draw(window, view, {});
    };
    kelo::View panned = view;
    const auto panStill = [&](int frame) {
        panned.setPosition(corner + glm::vec2(static_cast<float>(frame % 256), 0.0f));
        bench::beginFrame(Width, Height);
        still.draw(window, panned, {});
    };
    const auto panAnimated = [&](int frame) {
        panned.setPosition(corner + glm::vec2(static_cast<float>(frame % 256), 0.0f));
        animated.setTime(frame * 16.0);
        bench::beginFrame(Width, Height);
        animated.draw(window, panned, {});
    };

    // Frames after the first: what they upload and allocate.
    const auto steady = [&](const std::function<void(int)>& frame) {
        frame(0);
        window.swapBuffers();
        const bench::UploadCount uploads;
        const std::size_t before = bench::allocations();
        constexpr int SteadyFrames = 60;
        for (int i = 1; i <= SteadyFrames; ++i) {
            frame(i);
            window.swapBuffers();
        }
        return std::pair{static_cast<double>(uploads.bytes()) / SteadyFrames,
                         static_cast<double>(bench::allocations() - before) / SteadyFrames};
    };
    const auto [stillBytes, stillAllocations] = steady(drawStill);
    const auto [animatedBytes, animatedAllocations] = steady(drawAnimated);
    const auto [panStillBytes, panStillAllocations] = steady(panStill);
    const auto [panAnimatedBytes, panAnimatedAllocations] = steady(panAnimated);

    std::vector<double> rates[4];
    const std::function<void(int)> sides[4] = {drawStill, drawAnimated, panStill, panAnimated};
    for (int round = 0; round < 5; ++round) {
        for (int contender = 0; contender < 4; ++contender) {
            rates[contender].push_back(bench::framesPerSecond(window, sides[contender]));
        }
    }
    std::printf("sprites: %zu on a %zu x %zu map, viewed at %d x %d\n", count, side, side, Width,
                Height);
    std::printf("view still: frames/s still %.2f, animated %.2f, ratio %.3f\n",
                bench::median(rates[0]), bench::median(rates[1]),
                bench::median(rates[1]) / bench::median(rates[0]));
    std::printf("view panning: frames/s still %.2f, animated %.2f, ratio %.3f\n",
                bench::median(rates[2]), bench::median(rates[3]),
                bench::median(rates[3]) / bench::median(rates[2]));
    std::printf("after the first frame, a frame uploads (bytes) and allocates:\n");
    std::printf("  view still: still %.1f / %.1f, animated %.1f / %.1f\n", stillBytes,
                stillAllocations, animatedBytes, animatedAllocations);
    std::printf("  view panning: still %.1f / %.1f, animated %.1f / %.1f\n", panStillBytes,
                panStillAllocations, panAnimatedBytes, panAnimatedAllocations);
    return 0;
}
