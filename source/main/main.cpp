#include "platform/Window.hpp"
#include "platform/opengl_error.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <source_location>
#include <string>

int main(int, const char**) {
    try {
        kelo::Window window;
        window.open("Isometric Window", 360, 360);
        kelo::error::opengl_error::check(false, std::cerr, std::source_location::current());
        std::cout << "Window Inited" << std::endl;

        std::cout << "Render Loop Begin !" << std::endl;
        double lastTitle = kelo::Window::Time();
        int frames = 0;
        while (window.isOpen()) {
            const double now = kelo::Window::Time();
            ++frames;
            if (now - lastTitle >= 1.0) {
                window.setTitle(std::to_string(frames));
                frames = 0;
                lastTitle = now;
            }
            window.pollEvents();
            window.swapBuffers();
        }
        std::cout << "Render Loop End !" << std::endl;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        // A failure must not look like success to the scripts that run the program.
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
