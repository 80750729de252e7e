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

#include <cmath>
#include <exception>
#include <iostream>
#include <string>

namespace {

constexpr float PanStep = 32.0f;  // window pixels per arrow key press
constexpr float ZoomStep = 1.25f; // per notch of the wheel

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
        // Where the pointer was at each event: one poll may hold a scroll and later moves.
        glm::vec2 pointer = window.cursor();
        kelo::frameLoop(window, [&] {
            window.pollEvents();
            const glm::vec2 size(window.width(), window.height());
            bool screenshot = false;
            for (const kelo::Event& event : window.events()) {
                if (event.type == kelo::Event::Type::KeyPressed ||
                    event.type == kelo::Event::Type::KeyRepeated) {
                    switch (event.key) {
                    case kelo::Key::Escape:
                        window.close();
                        break;
                    // The view moves the way the arrow points, so the picture the other way.
                    case kelo::Key::Left:
                        view.pan({PanStep, 0.0f}, size);
                        break;
                    case kelo::Key::Right:
                        view.pan({-PanStep, 0.0f}, size);
                        break;
                    case kelo::Key::Up:
                        view.pan({0.0f, PanStep}, size);
                        break;
                    case kelo::Key::Down:
                        view.pan({0.0f, -PanStep}, size);
                        break;
                    case kelo::Key::F12:
                        screenshot = event.type == kelo::Event::Type::KeyPressed;
                        break;
                    default:
                        break;
                    }
                } else if (event.type == kelo::Event::Type::FramebufferResized) {
                    // At once, for the clicks of this same poll; the engine would at its step.
                    renderer.fit(event.size);
                } else if (event.type == kelo::Event::Type::CursorMoved) {
                    pointer = event.position;
                } else if (event.type == kelo::Event::Type::Scrolled) {
                    view.zoom(std::pow(ZoomStep, static_cast<float>(event.offset.y)),
                              view.toWorld(pointer, size));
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
