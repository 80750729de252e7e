/*
 * Opens the window, fills two image groups, gives the engine the map's group and runs the frame
 * loop, counting frames into the window title. The window is opened first because OpenGL calls
 * need a current context. Any `std::exception` thrown on the way ends in the handler below, which
 * prints its message and turns it into a failing exit status.
 */
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/main/ColouredMap.hpp>
#include <kelo/main/Floor.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/platform/frame_loop.hpp>
#include <kelo/platform/opengl_error.hpp>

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
        kelo::ImageGroup mapGroup;
        kelo::ImageGroup floorGroup; // built but never drawn
        std::cout << "Group Inited" << std::endl;
        const ColouredMap map(window, mapGroup);
        std::cout << "Images 1 Inited" << std::endl;
        const Floor floorMap(window, floorGroup);
        std::cout << "Images 2 Inited" << std::endl;
        kelo::GraphicEngine engine(window);
        const kelo::Renderer renderer(360.0f, 360.0f);
        engine.push(0, renderer);
        engine.push(0, 0, mapGroup);

        std::cout << "Render Loop Begin !" << std::endl;
        double lastTitle = kelo::Window::Time();
        int frames = 0;
        // The callback captures by reference, so `frames` and `lastTitle` carry over from one
        // frame to the next.
        kelo::frameLoop(window, [&] {
            const double now = kelo::Window::Time();
            ++frames;
            // The title shows the raw count since the last update, not divided by the time passed:
            // 90 frames over 1.5 seconds show as 90.
            if (now - lastTitle >= 1.0) {
                window.setTitle(std::to_string(frames));
                frames = 0;
                lastTitle = now;
            }
            window.pollEvents();
            engine.step();
        });
        std::cout << "Render Loop End !" << std::endl;
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        // A failure must not look like success to the scripts that run the program.
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}
