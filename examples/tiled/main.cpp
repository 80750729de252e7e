// Shows a map of the editor's format (TMX or JSON) in a resizable window, its tile animations
// playing and its parallax layers scrolling at their own pace: arrow keys pan, the wheel zooms
// about the cursor, a left click prints the cell under it ("cell X Y"), Escape quits.
//     tiled MAP.tmx|MAP.tmj|WORLD.world [--screenshot OUT.png [--time MS]]
// With --screenshot it draws the whole map once off-screen at its picture size, over its
// background colour or transparent, as it stands MS milliseconds after it started (0 unless
// given), saves it as PNG and exits; a world's picture holds each of its maps' where the world
// places it (a world is drawn only so). Run it from the project root, where the shaders are.
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/map/TiledScene.hpp>
#include <kelo/map/TiledWorld.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/platform/frame_loop.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "steering/Steering.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The world's picture: each map's as its scene draws it, where the world places it, later maps
// over earlier ones.
kelo::TextureBuffer drawWorld(const kelo::Window& window, const kelo::TiledWorld& world,
                              double time) {
    struct Drawn {
        glm::ivec2 corner; // in map pixels, y down
        kelo::TextureBuffer picture;
    };
    std::vector<Drawn> drawn;
    glm::ivec2 low(INT_MAX), high(INT_MIN);
    for (const kelo::TiledWorld::Placed& placed : world.maps()) {
        const kelo::TiledScene scene(placed.map);
        scene.setTime(time);
        // Map pixel (x, y) is world point (x, −y): the scene's top left corner is (low.x, −high.y).
        const glm::ivec2 corner =
            glm::ivec2(glm::round(placed.position)) + glm::ivec2(scene.low().x, -scene.high().y);
        Drawn& map = drawn.emplace_back(Drawn{corner, scene.draw(window)});
        low = glm::min(low, corner);
        high = glm::max(high, corner + glm::ivec2(map.picture.width(), map.picture.height()));
    }
    if (drawn.empty()) {
        return {};
    }
    const glm::ivec2 size = high - low;
    std::vector<float> out(std::size_t(size.x) * std::size_t(size.y) * 4, 0.0f);
    for (const Drawn& map : drawn) {
        const unsigned char* in = map.picture.data_ptr();
        for (unsigned y = 0; y < map.picture.height(); ++y) {
            for (unsigned x = 0; x < map.picture.width(); ++x, in += 4) {
                const glm::ivec2 at = map.corner - low + glm::ivec2(x, y);
                float* to = &out[(std::size_t(at.y) * std::size_t(size.x) + std::size_t(at.x)) * 4];
                // Source over, the pictures' colours straight.
                const float alpha = in[3] / 255.0f;
                const float under = to[3] * (1.0f - alpha);
                const float sum = alpha + under;
                for (int c = 0; c < 3; ++c) {
                    to[c] = sum == 0.0f ? 0.0f : (in[c] / 255.0f * alpha + to[c] * under) / sum;
                }
                to[3] = sum;
            }
        }
    }
    std::vector<unsigned char> bytes(out.size());
    std::transform(out.begin(), out.end(), bytes.begin(), [](float value) {
        return static_cast<unsigned char>(std::lround(value * 255.0f));
    });
    return {unsigned(size.x), unsigned(size.y), bytes.data(), GL_RGBA};
}

void explore(kelo::Window& window, const kelo::TiledMap& map, const kelo::TiledScene& scene) {
    const glm::vec2 start(window.width(), window.height());
    // Follows the window: after a resize the map keeps its centre and its scale.
    kelo::Renderer renderer(window);
    kelo::View& view = renderer.view();
    view.setPosition((scene.low() + scene.high()) / 2.0f - start / 2.0f);
    kelo::GraphicEngine engine(window);
    engine.push(0, renderer);
    scene.push(engine, 0);
    Steering steering(window, view);
    const auto started = std::chrono::steady_clock::now();
    kelo::frameLoop(window, [&] {
        window.pollEvents();
        const glm::vec2 size(window.width(), window.height());
        for (const kelo::Event& event : window.events()) {
            if (steering.handle(event)) {
                continue;
            }
            if (event.type == kelo::Event::Type::FramebufferResized) {
                // At once, for the clicks of this same poll; the engine would at its step.
                renderer.fit(event.size);
            } else if (event.type == kelo::Event::Type::ButtonPressed &&
                       event.button == kelo::MouseButton::Left) {
                const glm::ivec2 cell = map.cellAt(view.toWorld(event.position, size));
                std::cout << "cell " << cell.x << " " << cell.y << std::endl;
            }
        }
        scene.setTime(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
                .count());
        engine.step();
    });
}

} // namespace

int main(int argc, char** argv) {
    const bool screenshot = (argc == 4 || argc == 6) && std::string(argv[2]) == "--screenshot";
    const bool timed = argc == 6 && std::string(argv[4]) == "--time";
    double time = 0.0;
    try {
        std::size_t used = 0;
        time = timed ? std::stod(argv[5], &used) : 0.0;
        if (timed && (used != std::string(argv[5]).size() || !(time >= 0.0))) {
            throw std::invalid_argument(argv[5]);
        }
    } catch (const std::exception&) {
        std::cerr << "tiled: --time takes milliseconds, not " << argv[5] << std::endl;
        return 1;
    }
    if (argc != 2 && !(screenshot && (argc == 4 || timed))) {
        std::cerr << "usage: tiled MAP.tmx|MAP.tmj|WORLD.world [--screenshot OUT.png [--time MS]]"
                  << std::endl;
        return 1;
    }
    try {
        if (std::filesystem::path(argv[1]).extension() == ".world") {
            if (!screenshot) {
                std::cerr << "tiled: a world is drawn with --screenshot" << std::endl;
                return 1;
            }
            const kelo::TiledWorld world(argv[1]);
            kelo::Window window;
            window.open("Tiled", 64, 64,
                        {.headless = kelo::WindowOptions::Headless::WithoutDisplay});
            drawWorld(window, world, time).save(argv[3]);
            return 0;
        }
        // Read before any window opens, so that a bad map fails alone.
        const kelo::TiledMap map(argv[1]);
        kelo::Window window;
        if (screenshot) {
            // A picture needs no display: without one, the window is headless.
            window.open("Tiled", 64, 64,
                        {.headless = kelo::WindowOptions::Headless::WithoutDisplay});
            const kelo::TiledScene scene(map);
            scene.setTime(time);
            scene.draw(window).save(argv[3]);
            return 0;
        }
        kelo::WindowOptions options;
        options.frameRateCap = 60.0;
        window.open("Tiled", 800, 600, options);
        const kelo::TiledScene scene(map);
        explore(window, map, scene);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
