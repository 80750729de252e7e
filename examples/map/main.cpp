// The map: a Tiled map of 65,536 cells and 1,000 walkers among its trees under a view that pans,
// written as a program of its own would use the engine; Space spawns 1,000 more walkers and
// despawns them. Run it from the project root, where assets/ is.
#include "map/Map.hpp"

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/platform/frame_loop.hpp>

#include <exception>
#include <iostream>

int main() {
    try {
        kelo::Window window;
        window.open("Map", 640, 480);
        Map map(640.0f, 480.0f);
        kelo::GraphicEngine engine(window);
        map.show(engine);

        double last = kelo::Window::Time();
        kelo::frameLoop(window, [&] {
            const double now = kelo::Window::Time();
            map.advance(now - last);
            last = now;
            window.pollEvents();
            if (window.wasPressed(Map::CrowdKey)) {
                map.toggleCrowd();
            }
            engine.step();
        });
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
