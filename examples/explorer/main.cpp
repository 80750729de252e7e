// The explorer: the demo's map in a window a user can move about in. Arrow keys pan, the wheel
// zooms about the cursor, a left click names the cube whose top face is under it, F12 saves a
// screenshot, Escape quits. Run it from the project root, where assets/ is.
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/main/ColouredMap.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/platform/frame_loop.hpp>
#include <kelo/scene/IsometricGrid.hpp>
#include <kelo/scene/isometric_sorter.hpp>
#include <kelo/texture/screenshot.hpp>

#include "steering/Steering.hpp"

#include <exception>
#include <iostream>
#include <string>

namespace {

/// The line a click prints: the map coordinates of the cube whose top face is at `world`, the
/// one drawn later where two overlap, or none.
std::string pick(const ColouredMap& map, const glm::vec2& world) {
    const kelo::IsometricGrid grid(map.origin(), {32.0f, 32.0f});
    const kelo::isometric_sorter drawnBefore;
    const kelo::Image* found = nullptr;
    glm::vec2 cell(0.0f);
    for (std::size_t index = 0; index < map.cubes().size(); ++index) {
        const ColouredMap::Cube& cube = map.cubes()[index];
        const kelo::Image& image = *map.images()[index];
        if (grid.cell(world, cube.level) == glm::ivec2(cube.cell) &&
            (!found || drawnBefore(*found, image))) {
            found = &image;
            cell = cube.cell;
        }
    }
    if (!found) {
        return "cell none";
    }
    return "cell " + std::to_string(static_cast<int>(cell.x)) + " " +
           std::to_string(static_cast<int>(cell.y));
}

} // namespace

int main() {
    try {
        kelo::Window window;
        kelo::WindowOptions options;
        options.frameRateCap = 60.0;
        window.open("Explorer", 360, 360, options);
        kelo::ImageGroup group;
        const ColouredMap map(window, group);
        kelo::GraphicEngine engine(window);
        // Follows the window: after a resize the map keeps its centre and its scale.
        kelo::Renderer renderer(window);
        engine.push(0, renderer);
        engine.push(0, 0, group);
        kelo::View& view = renderer.view();

        int screenshots = 0;
        Steering steering(window, view);
        kelo::frameLoop(window, [&] {
            window.pollEvents();
            const glm::vec2 size(window.width(), window.height());
            bool screenshot = false;
            for (const kelo::Event& event : window.events()) {
                if (steering.handle(event)) {
                    continue;
                }
                if ((event.type == kelo::Event::Type::KeyPressed ||
                     event.type == kelo::Event::Type::KeyRepeated) &&
                    event.key == kelo::Key::F12) {
                    screenshot = event.type == kelo::Event::Type::KeyPressed;
                } else if (event.type == kelo::Event::Type::FramebufferResized) {
                    // At once, for the clicks of this same poll; the engine would at its step.
                    renderer.fit(event.size);
                } else if (event.type == kelo::Event::Type::ButtonPressed &&
                           event.button == kelo::MouseButton::Left) {
                    std::cout << pick(map, view.toWorld(event.position, size)) << std::endl;
                }
            }
            engine.step();
            if (screenshot) {
                const std::string name = "explorer-" + std::to_string(++screenshots) + ".png";
                kelo::screenshot(window).save(name);
                std::cout << "saved " << name << std::endl;
            }
        });
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
