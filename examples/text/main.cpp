// Shaped text: a page of samples in a window, a world of cubes with labels among them that the
// wheel zooms and the arrow keys pan, over a HUD that stays put; Escape quits.
//     text                           the window
//     text --screenshot OUT.png      the page saved as a picture
//     text --shape FONT SIZE STRING  the layout of STRING in FONT at SIZE pixels per em, one
//                                    glyph a line in visual order, as "GID X Y"
// Fonts come from the system's Debian packages; run it from the project root, where the shaders
// and the cubes are.
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/platform/frame_loop.hpp>
#include <kelo/text/Font.hpp>
#include <kelo/text/GlyphAtlas.hpp>
#include <kelo/text/TextBatch.hpp>
#include <kelo/text/TextLayout.hpp>
#include <kelo/texture/TextureBuffer.hpp>
#include <kelo/texture/screenshot.hpp>

#include "steering/Steering.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int Width = 1280;
constexpr int Height = 720;

int shape(const char* file, const char* size, const char* text) {
    char* end = nullptr;
    const float pixels = std::strtof(size, &end);
    if (end == size || *end != '\0' || !(pixels > 0.0f) || pixels > 10000.0f) {
        throw std::invalid_argument("the size must be a number of pixels from 0 to 10000, not " +
                                    std::string(size));
    }
    const kelo::Font font{std::string(file)};
    const kelo::TextLayout layout(font, text, {.size = pixels});
    for (const kelo::TextLayout::Glyph& glyph : layout.glyphs()) {
        std::printf("%u %.2f %.2f\n", glyph.id, static_cast<double>(glyph.position.x),
                    static_cast<double>(glyph.position.y));
    }
    return 0;
}

/// Latin first, then the faces of the other scripts, CJK and the emoji last.
kelo::Font fonts() {
    const std::string noto = "/usr/share/fonts/truetype/noto/";
    kelo::Font font(noto + "NotoSans-Regular.ttf");
    for (const char* file : {"NotoSansHebrew-Regular.ttf", "NotoSansArabic-Regular.ttf",
                             "NotoSansDevanagari-Regular.ttf", "NotoSansThai-Regular.ttf"}) {
        font.fallBackOn(kelo::Font(noto + file));
    }
    font.fallBackOn(kelo::Font("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
    font.fallBackOn(kelo::Font(noto + "NotoColorEmoji.ttf"));
    return font;
}

/// The samples, each shaped once.
struct Sample {
    const char* text;
    float size;
    glm::vec4 colour;
};

const std::vector<Sample> samples = {
    {"AVAWAY Tea \xc2\xb7 office, fluffy waffles", 34.0f, {1.0f, 1.0f, 1.0f, 1.0f}},
    {"\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84\xd8\xb9\xd8\xa7\xd9\x84\xd9"
     "\x85 \xe2\x80\x94 \xd7\xa9\xd6\xb8\xd7\x81\xd7\x9c\xd7\x95\xd6\xb9\xd7\x9d \xd7\xa2\xd7\x95"
     "\xd6\xb9\xd7\x9c\xd6\xb8\xd7\x9d 2026",
     30.0f,
     {1.0f, 0.85f, 0.5f, 1.0f}},
    {"\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 \xe0\xa4\xa6\xe0"
     "\xa5\x81\xe0\xa4\xa8\xe0\xa4\xbf\xe0\xa4\xaf\xe0\xa4\xbe \xc2\xb7 \xe0\xb8\xaa\xe0\xb8\xa7"
     "\xe0\xb8\xb1\xe0\xb8\xaa\xe0\xb8\x94\xe0\xb8\xb5\xe0\xb8\x8a\xe0\xb8\xb2\xe0\xb8\xa7\xe0\xb9"
     "\x82\xe0\xb8\xa5\xe0\xb8\x81",
     30.0f,
     {0.6f, 0.9f, 1.0f, 1.0f}},
    {"\xe4\xbd\xa0\xe5\xa5\xbd\xef\xbc\x8c\xe4\xb8\x96\xe7\x95\x8c \xe3\x81\x93\xe3\x82\x93\xe3\x81"
     "\xab\xe3\x81\xa1\xe3\x81\xaf \xec\x95\x88\xeb\x85\x95\xed\x95\x98\xec\x84\xb8\xec\x9a\x94",
     30.0f,
     {0.8f, 1.0f, 0.7f, 1.0f}},
    {"\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d"
     "\xf0\x9f\x91\xa7 \xf0\x9f\x87\xab\xf0\x9f\x87\xb7 \xf0\x9f\x98\x80 \xf0\x9f\x90\x89",
     34.0f,
     {1.0f, 1.0f, 1.0f, 1.0f}},
};

const char* const paragraph =
    "A paragraph wraps at the places Unicode allows, right to left text such as \xd7\xa2\xd7\x91"
    "\xd7\xa8\xd7\x99\xd7\xaa in visual order, and a line height of 1.2: here centred in 460 "
    "pixels.";

/// The window's page: the world's cubes and labels, and the HUD of samples over them.
class Page {
public:
    explicit Page(kelo::Window& window) : m_world(window), m_hud(window), m_engine(window) {
        m_engine.setClearColor(0.08f, 0.09f, 0.12f, 1.0f);
        float y = static_cast<float>(Height) - 50.0f;
        for (const Sample& sample : samples) {
            const kelo::TextLayout layout(m_font, sample.text, {.size = sample.size});
            m_hudText.add(m_font, layout, {.position = {24.0f, y}, .colour = sample.colour});
            y -= layout.lineSpacing() * 1.1f;
        }
        const kelo::TextLayout wrapped(m_font, paragraph,
                                       {.size = 20.0f,
                                        .width = 460.0f,
                                        .alignment = kelo::TextAlignment::Centre,
                                        .lineHeight = 1.2f});
        m_hudText.add(m_font, wrapped, {.position = {24.0f, y - 10.0f}});

        // The world: a row of cubes, a name above the middle one, between the cube behind it and
        // the one in front.
        const kelo::GlyphAtlas::Glyph cube =
            m_glyphs->insert(kelo::TextureBuffer("assets/textures/Cube_Red.png", true));
        kelo::SpriteBatch& sprites = m_worldText.sprites(cube.page);
        for (int i = 0; i < 5; ++i) {
            kelo::Sprite sprite;
            sprite.rect = cube.rect;
            sprite.size = cube.size * 2.0f;
            sprite.position = {820.0f + 50.0f * static_cast<float>(i),
                               120.0f + 25.0f * static_cast<float>(i)};
            sprite.depth = static_cast<float>(i);
            sprites.add(sprite);
        }
        const kelo::TextLayout name(m_font, "\xc3\x86rwyn the Bold \xf0\x9f\x97\xa1",
                                    {.size = 22.0f, .alignment = kelo::TextAlignment::Centre});
        m_worldText.add(m_font, name,
                        {.position = {920.0f - name.width() / 2.0f, 200.0f},
                         .depth = 2.5f,
                         .colour = {1.0f, 1.0f, 0.6f, 1.0f}});

        // A town's name over the world, as distance fields: sharp however far the wheel zooms.
        const kelo::TextLayout town(m_font, "Port \xc3\x86lin", {.size = 28.0f});
        m_worldNames.add(m_font, town,
                         {.position = {700.0f, 320.0f}, .colour = {0.7f, 0.9f, 1.0f, 1.0f}});

        m_engine.push(0, m_world);
        m_engine.push(0, 0, m_worldText);
        m_engine.push(0, 1, m_worldNames);
        m_engine.push(1, m_hud);
        m_engine.push(1, 0, m_hudText);
    }

    kelo::Renderer& world() { return m_world; }
    void step() { m_engine.step(); }

private:
    kelo::Font m_font = fonts();
    std::shared_ptr<kelo::GlyphAtlas> m_glyphs = std::make_shared<kelo::GlyphAtlas>();
    kelo::TextBatch m_worldText{m_glyphs};
    kelo::TextBatch m_worldNames{m_glyphs, kelo::GlyphAtlas::Rendering::DistanceField};
    kelo::TextBatch m_hudText{m_glyphs};
    kelo::Renderer m_world;
    kelo::Renderer m_hud;
    kelo::GraphicEngine m_engine;
};

void show(kelo::Window& window, Page& page) {
    Steering steering(window, page.world().view());
    kelo::frameLoop(window, [&] {
        window.pollEvents();
        for (const kelo::Event& event : window.events()) {
            steering.handle(event);
        }
        page.step();
    });
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string_view mode = argc > 1 ? argv[1] : "";
        if (mode == "--shape" && argc == 5) {
            return shape(argv[2], argv[3], argv[4]);
        }
        const bool screenshot = mode == "--screenshot" && argc == 3;
        if (argc != 1 && !screenshot) {
            std::fprintf(stderr, "usage: text [--screenshot OUT.png | --shape FONT SIZE STRING]\n");
            return 1;
        }
        kelo::Window window;
        kelo::WindowOptions options;
        options.frameRateCap = 60.0;
        // A picture needs no display: without one, the window is headless.
        if (screenshot) {
            options.headless = kelo::WindowOptions::Headless::WithoutDisplay;
        }
        window.open("Text", Width, Height, options);
        Page page(window);
        if (screenshot) {
            page.step();
            kelo::screenshot(window).save(argv[2]);
            return 0;
        }
        show(window, page);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "text: %s\n", error.what());
        return 1;
    }
}
