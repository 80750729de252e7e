// Loads a large map of the generator (scripts/make-maps.py --big: 1024 × 1024 isometric, four
// layers) and reports how long a load takes and the resident memory the loaded map keeps per
// tile; then makes its batches and draws it through a 1280 × 720 view.
//     scripts/with-display.sh build/bench/map/map_bench [MAP.tmx]
// Run from the project root, where the shaders are.

#include "support/median.hpp"
#include "support/memory.hpp"
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/map/TiledScene.hpp>
#include <kelo/platform/Window.hpp>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string path = argc > 1 ? argv[1] : KELO_BIG_MAP;
        // Once to warm the file cache, the decoders and the allocator.
        std::make_unique<kelo::TiledMap>(path).reset();
        malloc_trim(0);

        std::vector<double> loads;
        const long before = kelo::bench::residentKiB() * 1024;
        auto start = Clock::now();
        const kelo::TiledMap map(path);
        loads.push_back(seconds(start));
        const long kept = kelo::bench::residentKiB() * 1024 - before;
        for (int run = 0; run < 4; ++run) {
            start = Clock::now();
            const kelo::TiledMap again(path);
            loads.push_back(seconds(start));
        }

        std::size_t cells = 0;
        std::size_t tiles = 0;
        for (const kelo::TiledMap::Layer& layer : map.layers()) {
            cells += layer.cells.size();
            tiles += layer.cells.size() -
                     std::size_t(std::count(layer.cells.begin(), layer.cells.end(), 0u));
        }
        std::printf(
            "| map | layers | cells | tiles | load, median of 5 (s) | bytes kept per cell | "
            "bytes kept per tile |\n|---|---|---|---|---|---|---|\n");
        std::printf("| %d × %d | %zu | %zu | %zu | %.3f | %.1f | %.1f |\n", map.width(),
                    map.height(), map.layers().size(), cells, tiles, kelo::bench::median(loads),
                    double(kept) / double(cells), double(kept) / double(tiles));

        kelo::Window window;
        window.open("Map benchmark", 1280, 720);
        const long beforeScene = kelo::bench::residentKiB() * 1024;
        start = Clock::now();
        const kelo::TiledScene scene(map);
        const double made = seconds(start);
        kelo::Renderer renderer(1280.0f, 720.0f);
        renderer.view().setPosition((scene.low() + scene.high()) / 2.0f - glm::vec2(640, 360));
        kelo::GraphicEngine engine(window);
        engine.push(0, renderer);
        scene.push(engine, 0);
        engine.step(); // the first frame sorts and uploads every batch
        const double first = seconds(start) - made;
        const long sceneBytes = kelo::bench::residentKiB() * 1024 - beforeScene;
        // Frames a second over the middle of the map, then beside it, where nothing shows: the
        // engine's own cost for a frame of this window.
        const auto rate = [&] {
            int frames = 0;
            const auto begin = Clock::now();
            while (seconds(begin) < 3.0) {
                engine.step();
                ++frames;
            }
            return frames / seconds(begin);
        };
        const double middle = rate();
        renderer.view().setPosition(scene.low() - glm::vec2(2000.0f, 2000.0f));
        const double beside = rate();
        std::printf("\n| batches made (s) | first frame (s) | frames/s at 1280 × 720, middle | "
                    "frames/s, beside the map | bytes per tile, batches and driver |\n"
                    "|---|---|---|---|---|\n");
        std::printf("| %.3f | %.3f | %.0f | %.0f | %.1f |\n", made, first, middle, beside,
                    double(sceneBytes) / double(tiles));
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
