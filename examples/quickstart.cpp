// The smallest kelo program: one picture in a window, until the window is closed.
// Run it where assets/ is (the project root), since the engine reads its shaders from there.
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/texture/Texture.hpp>

#include <exception>
#include <iostream>

int main() {
    try {
        kelo::Window window;
        window.open("Quick start", 360, 360);

        const kelo::Texture picture("assets/textures/Cube_Red.png", 0);
        kelo::Image image(picture); // 32 x 32, the picture's size
        image.setPosition({164.0f, 164.0f});
        kelo::ImageGroup group;
        group.add(image);

        // One world unit per pixel.
        const kelo::Renderer renderer(360.0f, 360.0f);
        // Made last, so that everything it draws outlives it.
        kelo::GraphicEngine engine(window);
        engine.push(0, renderer);
        engine.push(0, 0, group);

        while (window.isOpen()) {
            window.pollEvents();
            engine.step();
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
