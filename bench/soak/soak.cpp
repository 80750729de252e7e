// Runs the demo's frame loop for 100,000 frames and reports the resident memory after a warm-up
// and at the end; exits with 1 when it grew. Run from the project root, where the assets are.

#include "support/memory.hpp"
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/main/ColouredMap.hpp>
#include <kelo/main/Floor.hpp>
#include <kelo/platform/Window.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr int WarmUp = 1000; // the driver compiles and caches what the first frames need
constexpr int Frames = 100000;

} // namespace

int main() {
    try {
        kelo::Window window;
        window.open("Isometric Window", 360, 360);
        kelo::ImageGroup mapGroup;
        kelo::ImageGroup floorGroup;
        const ColouredMap map(window, mapGroup);
        const Floor floorMap(window, floorGroup);
        kelo::GraphicEngine engine(window);
        const kelo::Renderer renderer(360.0f, 360.0f);
        engine.push(0, renderer);
        engine.push(0, 0, mapGroup);

        // The program's own loop, the title included.
        double lastTitle = kelo::Window::Time();
        int counted = 0;
        int run = 0;
        const auto pass = [&] {
            const double now = kelo::Window::Time();
            ++counted;
            if (now - lastTitle >= 1.0) {
                window.setTitle(std::to_string(counted));
                counted = 0;
                lastTitle = now;
            }
            window.pollEvents();
            engine.step();
            ++run;
        };
        while (window.isOpen() && run < WarmUp) {
            pass();
        }
        const long start = kelo::bench::residentKiB();
        const double begun = kelo::Window::Time();
        run = 0;
        while (window.isOpen() && run < Frames) {
            pass();
        }
        const double seconds = kelo::Window::Time() - begun;
        const long end = kelo::bench::residentKiB();

        std::cout << "frames: " << run << " in " << seconds << " s (" << run / seconds
                  << " per second)\n"
                  << "resident at start: " << start << " kB\n"
                  << "resident at end: " << end << " kB\n"
                  << "growth: " << end - start << " kB" << std::endl;
        return end > start ? EXIT_FAILURE : EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return EXIT_FAILURE;
    }
}
