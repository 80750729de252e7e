// A small kelo program: a few pictures and words in a window, until the window is closed.
// Run it where assets/ is (the project root), since the engine reads its shaders from there.
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/text/Font.hpp>
#include <kelo/text/GlyphAtlas.hpp>
#include <kelo/text/TextBatch.hpp>
#include <kelo/text/TextLayout.hpp>
#include <kelo/texture/Texture.hpp>

#include <exception>
#include <iostream>
#include <memory>
#include <vector>

int main() {
    try {
        kelo::Window window;
        window.open("Quick start", 360, 360);

        const kelo::Texture red("assets/textures/Cube_Red.png", 0);
        const kelo::Texture white("assets/textures/Cube_White.png", 0);
        kelo::ImageGroup group;

        // A row of cubes kept by value: the group follows them when the vector moves them.
        std::vector<kelo::Image> cubes;
        for (int i = 0; i < 3; ++i) {
            kelo::Image& cube = cubes.emplace_back(red); // 32 x 32, the picture's size
            cube.setPosition({132.0f + 32.0f * static_cast<float>(i), 164.0f});
            group.add(cube);
        }
        group.remove(cubes[1]); // the middle one is drawn no more

        // A floor under everything: it lies lowest, so by place alone it would be drawn last,
        // over the cubes; a greater depth draws it first, behind them.
        kelo::Image floor(white);
        floor.setSize({360.0f, 180.0f});
        floor.setDepth(1.0f);
        group.add(floor);

        // Words: a label among the cubes, and a score in a layer of its own, a HUD, whose view
        // would stay put if the world's moved.
        const kelo::Font font("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf");
        const auto glyphs = std::make_shared<kelo::GlyphAtlas>();
        kelo::TextBatch labels(glyphs);
        labels.add(font, kelo::TextLayout(font, "Two cubes", {.size = 18.0f}),
                   {.position = {140.0f, 210.0f}, .colour = {0.1f, 0.1f, 0.3f, 1.0f}});
        kelo::TextBatch hud(glyphs);
        hud.add(font, kelo::TextLayout(font, "Score 120", {.size = 22.0f}),
                {.position = {12.0f, 330.0f}});

        // One world unit per pixel.
        const kelo::Renderer renderer(360.0f, 360.0f);
        const kelo::Renderer screen(360.0f, 360.0f);
        // Made last, so that everything it draws outlives it.
        kelo::GraphicEngine engine(window);
        engine.push(0, renderer);
        engine.push(0, 0, group);
        engine.push(0, 1, labels);
        engine.push(1, screen);
        engine.push(1, 0, hud);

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
