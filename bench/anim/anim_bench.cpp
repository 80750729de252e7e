// Animated sprites against the same sprites still: a 1,000,000-sprite isometric map in one sprite
// batch, every sprite playing a walk of 4 frames from its own start at its own rate, beside the
// same map showing each sprite's first frame, both through the same 1280 x 720 view. Runs of the
// two sides alternate; each figure is the median of 5 runs of 1 s. Also: the bytes uploaded and
// heap allocations per frame once the first frame is drawn, with the view still and panning.
//     scripts/with-display.sh build/bench/anim/anim_bench [COUNT]
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/Animation.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

std::atomic<std::size_t> allocations{0};
std::size_t uploadedBytes = 0;
PFNGLBUFFERSUBDATAPROC realBufferSubData = nullptr;
PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLMAPBUFFERRANGEPROC realMapBufferRange = nullptr;

void GLAPIENTRY countSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    uploadedBytes += static_cast<std::size_t>(size);
    realBufferSubData(target, offset, size, data);
}
void GLAPIENTRY countData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    uploadedBytes += data == nullptr ? 0 : static_cast<std::size_t>(size);
    realBufferData(target, size, data, usage);
}
void* GLAPIENTRY countMapRange(GLenum target, GLintptr offset, GLsizeiptr length,
                               GLbitfield access) {
    uploadedBytes += static_cast<std::size_t>(length); // a mapped range counts as written
    return realMapBufferRange(target, offset, length, access);
}

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr int Frames = 4; // of each walk
constexpr float TileWidth = 32.0f;
constexpr float TileHeight = 16.0f;

/// The window cleared, both sides blending alike.
void beginFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, Width, Height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

double median(std::vector<double> rates) {
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

/// Frames a second of `frame` over one second, each followed by a swap.
double run(const std::function<void(int)>& frame, kelo::Window& window) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int frames = 0;
    while (Clock::now() - start < std::chrono::seconds(1)) {
        frame(frames);
        window.swapBuffers();
        ++frames;
    }
    glFinish();
    return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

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

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* const block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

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
        beginFrame();
        still.draw(window, view, {});
    };
    const auto drawAnimated = [&](int frame) {
        animated.setTime(frame * 16.0);
        beginFrame();
        animated.draw(window, view, {});
    };
    kelo::View panned = view;
    const auto panStill = [&](int frame) {
        panned.setPosition(corner + glm::vec2(static_cast<float>(frame % 256), 0.0f));
        beginFrame();
        still.draw(window, panned, {});
    };
    const auto panAnimated = [&](int frame) {
        panned.setPosition(corner + glm::vec2(static_cast<float>(frame % 256), 0.0f));
        animated.setTime(frame * 16.0);
        beginFrame();
        animated.draw(window, panned, {});
    };

    // Frames after the first: what they upload and allocate.
    realBufferSubData = glBufferSubData;
    realBufferData = glBufferData;
    realMapBufferRange = glMapBufferRange;
    const auto steady = [&](const std::function<void(int)>& frame) {
        frame(0);
        window.swapBuffers();
        glBufferSubData = countSubData;
        glBufferData = countData;
        glMapBufferRange = countMapRange;
        uploadedBytes = 0;
        const std::size_t before = allocations.load();
        constexpr int SteadyFrames = 60;
        for (int i = 1; i <= SteadyFrames; ++i) {
            frame(i);
            window.swapBuffers();
        }
        glBufferSubData = realBufferSubData;
        glBufferData = realBufferData;
        glMapBufferRange = realMapBufferRange;
        return std::pair{static_cast<double>(uploadedBytes) / SteadyFrames,
                         static_cast<double>(allocations.load() - before) / SteadyFrames};
    };
    const auto [stillBytes, stillAllocations] = steady(drawStill);
    const auto [animatedBytes, animatedAllocations] = steady(drawAnimated);
    const auto [panStillBytes, panStillAllocations] = steady(panStill);
    const auto [panAnimatedBytes, panAnimatedAllocations] = steady(panAnimated);

    std::vector<double> rates[4];
    const std::function<void(int)> sides[4] = {drawStill, drawAnimated, panStill, panAnimated};
    for (int round = 0; round < 5; ++round) {
        for (int contender = 0; contender < 4; ++contender) {
            rates[contender].push_back(run(sides[contender], window));
        }
    }
    std::printf("sprites: %zu on a %zu x %zu map, viewed at %d x %d\n", count, side, side, Width,
                Height);
    std::printf("view still: frames/s still %.2f, animated %.2f, ratio %.3f\n", median(rates[0]),
                median(rates[1]), median(rates[1]) / median(rates[0]));
    std::printf("view panning: frames/s still %.2f, animated %.2f, ratio %.3f\n", median(rates[2]),
                median(rates[3]), median(rates[3]) / median(rates[2]));
    std::printf("after the first frame, a frame uploads (bytes) and allocates:\n");
    std::printf("  view still: still %.1f / %.1f, animated %.1f / %.1f\n", stillBytes,
                stillAllocations, animatedBytes, animatedAllocations);
    std::printf("  view panning: still %.1f / %.1f, animated %.1f / %.1f\n", panStillBytes,
                panStillAllocations, panAnimatedBytes, panAnimatedAllocations);
    return 0;
}
