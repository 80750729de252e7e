// The parade: two layers, moving images kept in isometric order and a panning view, written as a
// program of its own would use the engine. Run it from the project root, where assets/ is.
#include "parade/Parade.hpp"
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/platform/Window.hpp>

#include <exception>
#include <iostream>

int main() {
    try {
        kelo::Window window;
        window.open("Parade", 360, 360);
        Parade parade;
        kelo::GraphicEngine engine(window);
        parade.show(engine);

        double last = kelo::Window::Time();
        while (window.isOpen()) {
            const double now = kelo::Window::Time();
            parade.advance(now - last);
            last = now;
            window.pollEvents();
            engine.step();
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
