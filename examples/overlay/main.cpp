// A debug overlay over a Tiled map: the grid's cells outlined, the cell under the cursor filled,
// the sprite under the cursor picked by its visible pixels and ringed, a path drawn through the
// map, and a box on the screen. With --screenshot it draws one frame, the cursor standing on a
// tree, and saves it; with no display the window is headless.
//     overlay [--screenshot OUT.png]
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/ShapeBatch.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/map/TiledScene.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/texture/screenshot.hpp>

#include <cmath>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int Width = 720;
constexpr int Height = 400;

/// The corners of the isometric cell (column, row) in the world, from its top one clockwise: the
/// grid's top left corner lies at the origin and its y runs down the map.
std::vector<glm::vec2> cell(const kelo::TiledMap& map, int column, int row) {
    const glm::vec2 half(static_cast<float>(map.tileWidth()) / 2.0f,
                         static_cast<float>(map.tileHeight()) / 2.0f);
    const glm::vec2 top(static_cast<float>(column - row + map.height()) * half.x,
                        -static_cast<float>(column + row) * half.y);
    return {top, top + glm::vec2(half.x, -half.y), top - glm::vec2(0.0f, 2.0f * half.y),
            top - half};
}

/// The cell whose diamond holds the world point `at`.
glm::ivec2 cellAt(const kelo::TiledMap& map, glm::vec2 at) {
    const float across =
        at.x / (static_cast<float>(map.tileWidth()) / 2.0f) - static_cast<float>(map.height());
    const float down = -at.y / (static_cast<float>(map.tileHeight()) / 2.0f);
    return {static_cast<int>(std::floor((down + across) / 2.0f)),
            static_cast<int>(std::floor((down - across) / 2.0f))};
}

/// The corners of `sprite` as the batch places them: turned about its origin.
std::vector<glm::vec2> corners(const kelo::Sprite& sprite) {
    const float radians = glm::radians(sprite.rotation);
    const auto turn = [&](glm::vec2 v) {
        return sprite.position + sprite.origin +
               glm::vec2(std::cos(radians) * v.x - std::sin(radians) * v.y,
                         std::sin(radians) * v.x + std::cos(radians) * v.y);
    };
    const glm::vec2 low = -sprite.origin;
    return {turn(low), turn(low + glm::vec2(sprite.size.x, 0.0f)), turn(low + sprite.size),
            turn(low + glm::vec2(0.0f, sprite.size.y))};
}

/// The overlay for the cursor at the world point `cursor`.
void fill(kelo::ShapeBatch& overlay, const kelo::TiledMap& map, const kelo::TiledScene& scene,
          glm::vec2 cursor) {
    overlay.clear();
    kelo::ShapeStyle grid{.colour = {1.0f, 1.0f, 1.0f, 0.35f}, .outline = 1.0f};
    for (int row = 0; row < map.height(); ++row) {
        for (int column = 0; column < map.width(); ++column) {
            overlay.polygon(cell(map, column, row), grid);
        }
    }
    const glm::ivec2 under = cellAt(map, cursor);
    if (under.x >= 0 && under.y >= 0 && under.x < map.width() && under.y < map.height()) {
        overlay.polygon(cell(map, under.x, under.y), {.colour = {0.2f, 0.8f, 1.0f, 0.35f}});
    }
    // A walker's path, its turns marked.
    const std::vector<glm::vec2> path = {
        cell(map, 1, 1)[0] - glm::vec2(0.0f, 16.0f), cell(map, 6, 1)[0] - glm::vec2(0.0f, 16.0f),
        cell(map, 6, 7)[0] - glm::vec2(0.0f, 16.0f), cell(map, 3, 8)[0] - glm::vec2(0.0f, 16.0f)};
    const kelo::ShapeStyle walk{.colour = {1.0f, 0.6f, 0.1f, 0.8f}};
    overlay.polyline(path, 3.0f, walk);
    for (const glm::vec2 turn : path) {
        overlay.circle(turn, 5.0f, walk);
    }
    // The sprite under the cursor: its quad, and the point it is sorted by.
    if (const std::optional<kelo::TiledScene::Picked> picked = scene.pick(cursor)) {
        const kelo::Sprite& sprite = scene.batch(picked->layer)->get(picked->sprite);
        overlay.polygon(corners(sprite), {.colour = {1.0f, 0.9f, 0.1f, 1.0f}, .outline = 2.0f});
        overlay.circle(sprite.position, 3.0f, {.colour = {1.0f, 0.9f, 0.1f, 1.0f}});
    }
    overlay.line(cursor - glm::vec2(8.0f, 0.0f), cursor + glm::vec2(8.0f, 0.0f), 2.0f);
    overlay.line(cursor - glm::vec2(0.0f, 8.0f), cursor + glm::vec2(0.0f, 8.0f), 2.0f);
    // A box on the screen, over everything of the world.
    const auto screen = kelo::ShapeStyle::Space::Screen;
    overlay.rectangle({10.0f, 10.0f}, {150.0f, 40.0f},
                      {.colour = {0.0f, 0.0f, 0.0f, 0.6f}, .space = screen});
    overlay.rectangle({10.0f, 10.0f}, {150.0f, 40.0f},
                      {.colour = {1.0f, 1.0f, 1.0f, 0.9f}, .outline = 2.0f, .space = screen});
    overlay.ellipse({35.0f, 30.0f}, {14.0f, 9.0f},
                    {.colour = {0.2f, 0.8f, 1.0f, 1.0f}, .space = screen});
}

} // namespace

int main(int argc, char** argv) {
    const bool shot = argc == 3 && std::string(argv[1]) == "--screenshot";
    if (argc != 1 && !shot) {
        std::cerr << "usage: overlay [--screenshot OUT.png]" << std::endl;
        return 1;
    }
    try {
        const kelo::TiledMap map("assets/maps/isometric.tmx");
        kelo::Window window;
        kelo::WindowOptions options;
        options.headless = kelo::WindowOptions::Headless::WithoutDisplay;
        window.open("Overlay", Width, Height, options);
        const kelo::TiledScene scene(map);
        kelo::Renderer renderer(window);
        // The map in the middle of the window.
        renderer.view().setPosition((scene.low() + scene.high()) / 2.0f -
                                    glm::vec2(Width, Height) / 2.0f);
        kelo::ShapeBatch overlay;
        // Made last, so that everything it draws outlives it.
        kelo::GraphicEngine engine(window);
        engine.push(0, renderer);
        scene.push(engine, 0);
        engine.push(0, scene.batches().size(), overlay);
        if (shot) {
            // On the crown of the tree of cell (5, 3).
            fill(overlay, map, scene, cell(map, 5, 3)[0] + glm::vec2(0.0f, 30.0f));
            engine.step();
            kelo::screenshot(window).save(argv[2]);
            return 0;
        }
        while (window.isOpen()) {
            window.pollEvents();
            fill(overlay, map, scene,
                 renderer.view().toWorld(glm::vec2(window.cursor()), glm::vec2(Width, Height)));
            engine.step();
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
