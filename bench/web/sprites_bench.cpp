// The sprite batch's frame rate at 1280 x 720, the same program on the desktop and in a browser
// (scripts/web-bench.sh runs both and prints their ratio): 10,000 and 100,000 sprites of 32 x 32
// from one atlas, spread over the window, a tenth of them moving each frame. Each frame ends by
// reading a pixel back, so that it is timed to the end of its drawing on either side.
//     sprites_bench [SECONDS [SPRITES]]   (SPRITES: one count in place of both)
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <GL/glew.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Width = 1280;
constexpr int Height = 720;

/// Eight 32 x 32 pictures, each a disc of its own colour on transparent corners.
std::vector<std::pair<std::string, kelo::TextureBuffer>> pictures() {
    std::vector<std::pair<std::string, kelo::TextureBuffer>> named;
    for (unsigned int p = 0; p < 8; ++p) {
        std::vector<unsigned char> texels;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const bool inside = (x - 16) * (x - 16) + (y - 16) * (y - 16) < 256;
                texels.insert(texels.end(), {static_cast<unsigned char>(32 * p), 200,
                                             static_cast<unsigned char>(255 - 32 * p),
                                             static_cast<unsigned char>(inside ? 255 : 0)});
            }
        }
        named.emplace_back(std::to_string(p), kelo::TextureBuffer(32, 32, texels.data(), GL_RGBA));
    }
    return named;
}

double framesPerSecond(kelo::Window& window, std::size_t count, double seconds) {
    const kelo::Atlas atlas(pictures());
    kelo::SpriteBatch batch(atlas);
    std::vector<std::pair<kelo::SpriteId, kelo::Sprite>> moving;
    std::uint64_t random = 88172645463325252ull;
    const auto next = [&random](int below) {
        random ^= random << 13;
        random ^= random >> 7;
        random ^= random << 17;
        return static_cast<float>(random % static_cast<std::uint64_t>(below));
    };
    for (std::size_t i = 0; i < count; ++i) {
        kelo::Sprite sprite;
        sprite.position = {next(Width - 32), next(Height - 32)};
        sprite.size = {32.0f, 32.0f};
        sprite.rect = atlas.rect(i % 8);
        const kelo::SpriteId id = batch.add(sprite);
        if (i % 10 == 0) {
            moving.emplace_back(id, sprite);
        }
    }
    const kelo::Renderer renderer(static_cast<float>(Width), static_cast<float>(Height));
    kelo::GraphicEngine engine(window);
    engine.push(0, renderer);
    engine.push(0, 0, batch);
    std::array<unsigned char, 4> pixel{};
    std::size_t frame = 0;
    const auto step = [&] {
        const float sway = static_cast<float>(frame++ % 16);
        for (auto& [id, sprite] : moving) {
            kelo::Sprite moved = sprite;
            moved.position.x += sway;
            batch.set(id, moved);
        }
        window.pollEvents();
        engine.step();
        glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    };
    for (int warm = 0; warm < 5; ++warm) {
        step();
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t frames = 0;
    double elapsed = 0.0;
    while (elapsed < seconds) {
        step();
        ++frames;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return static_cast<double>(frames) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    kelo::Window window;
    window.open("Sprites", Width, Height);
    std::vector<std::size_t> counts{10000, 100000};
    if (argc > 2) {
        counts = {static_cast<std::size_t>(std::atol(argv[2]))};
    }
    for (const std::size_t count : counts) {
        std::printf("sprites %zu: %.1f frames/s\n", count, framesPerSecond(window, count, seconds));
        std::fflush(stdout);
    }
    return EXIT_SUCCESS;
}
