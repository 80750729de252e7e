// Text against raw OpenGL, and what text costs a game's frame:
// - 10,000 labels of 30 glyphs over a 1280 x 720 window, drawn by a `TextBatch` and by raw
//   references drawing the same glyph quads from the same atlas page, instanced and from a static
//   vertex buffer; runs of the sides alternate, each figure the median of 5 runs of 1 s;
// - changing one label: the CPU cost of `set` (shaped beforehand, and shaped there), and the
//   heap allocations of steady frames and of frames with one label changed;
// - 2,000 CJK glyphs seen for the first time in one frame (out of the view, so that drawing
//   costs the same in every frame), with and without a glyph budget:
//   the longest frame until every glyph shows, against a steady frame;
// - with `churn [FRAMES]`: strings and sizes changing every frame (default 100,000 frames) over
//   a bounded atlas; resident memory, pages and glyphs held along the way.
//     scripts/with-display.sh build/bench/text/text_bench [churn [FRAMES]]
#include "support/StaticQuads.hpp"
#include "support/allocations.hpp"
#include "support/frames.hpp"
#include "support/median.hpp"
#include "support/memory.hpp"
#include "support/shaders.hpp"
#include <kelo/platform/Window.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/text/Font.hpp>
#include <kelo/text/FontFace.hpp>
#include <kelo/text/GlyphAtlas.hpp>
#include <kelo/text/TextBatch.hpp>
#include <kelo/text/TextLayout.hpp>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace bench = kelo::bench;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr const char* Latin = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
constexpr const char* Cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

const char* const InstancedVertex = R"(#version 330 core
layout(location = 0) in vec4 aPlace; // lower left corner, size
layout(location = 1) in vec4 aRect;  // texture coordinates of the lower left and upper right
layout(location = 2) in vec4 aTint;
uniform mat4 uProj;
out vec2 vTexCoord;
flat out vec4 vTint;
void main() {
    vec2 corner = vec2(float((gl_VertexID + 1) >> 1 & 1), float(gl_VertexID >> 1));
    gl_Position = uProj * vec4(aPlace.xy + corner * aPlace.zw, 0.0, 1.0);
    vTexCoord = mix(aRect.xy, aRect.zw, corner);
    vTint = aTint;
})";

double elapsedMs(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

/// A label of `glyphs` letters, none a space, told apart by `number`.
std::string label(int number, std::size_t glyphs) {
    std::string text = "Unit" + std::to_string(10000 + number) + "AVAWAYTeaofficeRangerOfTheVale";
    text.resize(glyphs);
    return text;
}

/// Appends `c`, a code point of the Basic Multilingual Plane from U+0800 on, as UTF-8.
void appendIdeograph(std::string& utf8, char32_t c) {
    utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))};
}

/// Where item `index` of a grid `columns` wide stands.
glm::vec2 cell(std::size_t index, std::size_t columns, glm::vec2 origin, glm::vec2 step) {
    const std::size_t row = index / columns; // whole rows
    return origin + step * glm::vec2(static_cast<float>(index % columns), static_cast<float>(row));
}

/// The labels against raw references, then what changing one costs.
void labels(kelo::Window& window, const kelo::View& view) {
    constexpr int Count = 10'000;
    constexpr std::size_t Glyphs = 30;
    const kelo::Font font(Latin);
    const kelo::TextFormat format{.size = 14.0f};
    auto atlas = std::make_shared<kelo::GlyphAtlas>();
    kelo::TextBatch batch(atlas);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(0.0f, Width - 250.0f);
    std::uniform_real_distribution<float> y(10.0f, Height - 10.0f);
    std::vector<kelo::TextLayout> layouts;
    std::vector<kelo::TextBatch::Label> places;
    std::vector<kelo::TextBatch::Id> ids;
    for (int i = 0; i < Count; ++i) {
        layouts.emplace_back(font, label(i, Glyphs), format);
        places.push_back({.position = {x(random), y(random)},
                          .colour = {0.9f, 0.9f, 0.6f + 0.4f * static_cast<float>(i % 2), 1.0f}});
        ids.push_back(batch.add(font, layouts.back(), places.back()));
    }

    // The references: the same quads, placed as the batch places them.
    std::vector<float> instances;
    std::vector<float> quads;
    const glm::vec2 pageSize(static_cast<float>(atlas->page(0).width()),
                             static_cast<float>(atlas->page(0).height()));
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        for (const kelo::TextLayout::Glyph& shaped : layouts[i].glyphs()) {
            const kelo::GlyphAtlas::Glyph glyph =
                atlas->glyph(font.face(shaped.face), shaped.id, format.size);
            if (glyph.rect.width == 0) {
                continue;
            }
            const glm::vec2 low = glm::round(places[i].position + shaped.position) + glyph.offset;
            const glm::vec2 uvLow = glm::vec2(glyph.rect.x, glyph.rect.y) / pageSize;
            const glm::vec2 uvHigh =
                glm::vec2(glyph.rect.x + glyph.rect.width, glyph.rect.y + glyph.rect.height) /
                pageSize;
            const glm::vec4 tint = places[i].colour;
            instances.insert(instances.end(),
                             {low.x, low.y, glyph.size.x, glyph.size.y, uvLow.x, uvLow.y, uvHigh.x,
                              uvHigh.y, tint.r, tint.g, tint.b, tint.a});
            for (int corner = 0; corner < 4; ++corner) {
                const glm::vec2 at(static_cast<float>(((corner + 1) >> 1) & 1),
                                   static_cast<float>(corner >> 1));
                const glm::vec2 place = low + at * glyph.size;
                const glm::vec2 uv = glm::mix(uvLow, uvHigh, at);
                quads.insert(quads.end(),
                             {place.x, place.y, uv.x, uv.y, tint.r, tint.g, tint.b, tint.a});
            }
        }
    }
    const auto quadCount = static_cast<GLsizei>(instances.size() / 12);
    GLuint instancedArray = 0;
    GLuint instancedBuffer = 0;
    glGenVertexArrays(1, &instancedArray);
    glGenBuffers(1, &instancedBuffer);
    glBindVertexArray(instancedArray);
    glBindBuffer(GL_ARRAY_BUFFER, instancedBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(float)),
                 instances.data(), GL_STATIC_DRAW);
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, 4, GL_FLOAT, GL_FALSE, 12 * sizeof(float),
                              reinterpret_cast<const void*>(attribute * 4 * sizeof(float)));
        glVertexAttribDivisor(attribute, 1);
    }
    const GLuint instanced = bench::linkProgram(InstancedVertex, bench::StaticQuads::Fragment);
    const bench::StaticQuads staticQuads(quads);
    const glm::mat4 projection = view.projection() * view.view();
    const auto drawInstanced = [&] {
        bench::beginFrame(Width, Height);
        glUseProgram(instanced);
        glUniformMatrix4fv(glGetUniformLocation(instanced, "uProj"), 1, GL_FALSE,
                           &projection[0][0]);
        glUniform1i(glGetUniformLocation(instanced, "uAtlas"), 0);
        atlas->page(0).texture().bind(0);
        glBindVertexArray(instancedArray);
        glDrawArraysInstanced(GL_TRIANGLE_FAN, 0, 4, quadCount);
    };
    const auto drawStaticQuads = [&] {
        bench::beginFrame(Width, Height);
        staticQuads.draw(projection, atlas->page(0).texture());
    };
    const auto drawBatch = [&] {
        bench::beginFrame(Width, Height);
        batch.draw(window, view, {});
    };

    std::vector<double> rates[3];
    for (int round = 0; round < 5; ++round) {
        rates[0].push_back(bench::framesPerSecond(window, drawBatch));
        rates[1].push_back(bench::framesPerSecond(window, drawInstanced));
        rates[2].push_back(bench::framesPerSecond(window, drawStaticQuads));
    }
    const double reference = std::max(bench::median(rates[1]), bench::median(rates[2]));
    std::printf("labels: %d of %zu glyphs (%d quads) at %d x %d, %zu glyph page(s)\n", Count,
                Glyphs, quadCount, Width, Height, atlas->pageCount());
    std::printf("frames/s: batch %.2f, raw instanced %.2f, raw static quads %.2f; ratio to the "
                "faster %.3f\n",
                bench::median(rates[0]), bench::median(rates[1]), bench::median(rates[2]),
                bench::median(rates[0]) / reference);

    // One label changed a frame, between two layouts of as many glyphs.
    constexpr int Changes = 2'000;
    const kelo::TextLayout other(font, label(Count + 1, Glyphs), format);
    drawBatch();
    const std::size_t steadyBefore = bench::allocations();
    for (int frame = 0; frame < 20; ++frame) {
        drawBatch();
        window.swapBuffers();
    }
    const double steadyAllocations = static_cast<double>(bench::allocations() - steadyBefore) / 20;
    double setMs = 0.0;
    double shapeSetMs = 0.0;
    kelo::TextLayout reshaped;
    const std::size_t changeBefore = bench::allocations();
    for (int change = 0; change < Changes; ++change) {
        const auto i = static_cast<std::size_t>(change % Count);
        const auto start = Clock::now();
        batch.set(ids[i], font, change % 2 == 0 ? other : layouts[i], places[i]);
        setMs += elapsedMs(start);
        if (change < 20) {
            drawBatch();
            window.swapBuffers();
        }
    }
    const double changeAllocations = static_cast<double>(bench::allocations() - changeBefore);
    for (int change = 0; change < Changes; ++change) {
        const auto i = static_cast<std::size_t>(change % Count);
        const auto start = Clock::now();
        reshaped.shape(font, label(change % 2 == 0 ? Count + 1 : static_cast<int>(i), Glyphs),
                       format);
        batch.set(ids[i], font, reshaped, places[i]);
        shapeSetMs += elapsedMs(start);
    }
    std::printf("one label changed: set %.2f us, shaped and set %.2f us; heap allocations: "
                "%.1f a steady frame, %.2f a change\n",
                setMs * 1000.0 / Changes, shapeSetMs * 1000.0 / Changes, steadyAllocations,
                changeAllocations / Changes);
    glDeleteProgram(instanced);
    glDeleteBuffers(1, &instancedBuffer);
    glDeleteVertexArrays(1, &instancedArray);
}

/// What making a glyph costs, as pixels and as a distance field.
void rasterising() {
    const kelo::Font font(Cjk);
    for (const auto rendering :
         {kelo::GlyphAtlas::Rendering::Pixels, kelo::GlyphAtlas::Rendering::DistanceField}) {
        kelo::GlyphAtlas atlas;
        constexpr std::uint32_t Glyphs = 1'000;
        const auto start = Clock::now();
        for (std::uint32_t id = 0; id < Glyphs; ++id) {
            atlas.glyph(font.face(0), 20'000 + id, 24.0f, rendering);
        }
        std::printf("a CJK glyph at 24 px %s: %.1f us\n",
                    rendering == kelo::GlyphAtlas::Rendering::Pixels ? "as pixels"
                                                                     : "as a distance field",
                    elapsedMs(start) * 1000.0 / Glyphs);
    }
}

/// 2,000 CJK glyphs never drawn before, asked for in one frame.
void firstSeen(kelo::Window& window, const kelo::View& view, std::chrono::microseconds budget) {
    const kelo::Font font(Cjk);
    auto atlas = std::make_shared<kelo::GlyphAtlas>();
    kelo::TextBatch batch(atlas);
    batch.setGlyphBudget(budget);
    const kelo::TextFormat format{.size = 20.0f};
    // A steady frame first: one label, its glyphs held.
    batch.add(font, kelo::TextLayout(font, "\u5730\u56fe", format), {.position = {10, 10}});
    const auto frame = [&] {
        bench::beginFrame(Width, Height);
        batch.draw(window, view, {});
        window.swapBuffers();
    };
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    auto start = Clock::now();
    for (int i = 0; i < 20; ++i) {
        frame();
    }
    const double steadyMs = elapsedMs(start) / 20;

    // 100 lines of 20 ideographs each, from U+4E00 on: every one new to the atlas. Out of the
    // view, so that drawing costs the same in every frame and what a frame adds is what the
    // new glyphs cost.
    std::vector<kelo::TextLayout> layouts;
    for (char32_t line = 0; line < 100; ++line) {
        std::u32string ideographs;
        for (char32_t i = 0; i < 20; ++i) {
            ideographs.push_back(0x4E00 + line * 20 + i);
        }
        std::string utf8;
        for (const char32_t c : ideographs) {
            appendIdeograph(utf8, c);
        }
        layouts.emplace_back(font, utf8, format);
    }
    start = Clock::now();
    for (std::size_t line = 0; line < layouts.size(); ++line) {
        batch.add(font, layouts[line],
                  {.position = cell(line, 3, {10.0f, 30.0f + Height}, {420.0f, 21.0f})});
    }
    // The adds belong to the frame that asks for the glyphs.
    const double addsMs = elapsedMs(start);
    std::vector<double> frameMs;
    do {
        const auto frameStart = Clock::now();
        frame();
        frameMs.push_back(elapsedMs(frameStart) + (frameMs.empty() ? addsMs : 0.0));
    } while (!batch.ready());
    const double first = frameMs.front();
    std::sort(frameMs.begin(), frameMs.end());
    std::printf("2,000 new CJK glyphs, budget %lld us: steady frame %.2f ms; until all show, %zu "
                "frame(s): the first %.2f ms, median %.2f, 95th percentile %.2f, longest %.2f "
                "(+%.2f over steady)\n",
                static_cast<long long>(budget.count()), steadyMs, frameMs.size(), first,
                frameMs[frameMs.size() / 2], frameMs[frameMs.size() * 95 / 100], frameMs.back(),
                frameMs.back() - steadyMs);
}

/// Strings and sizes changing every frame over an atlas of at most 4 pages.
void churn(kelo::Window& window, const kelo::View& view, int frames) {
    kelo::Font font(Latin);
    font.fallBackOn(kelo::Font(Cjk));
    auto atlas = std::make_shared<kelo::GlyphAtlas>(1024, 4);
    kelo::TextBatch batch(atlas);
    std::mt19937 random(5);
    std::uniform_int_distribution<int> size(8, 64);
    std::uniform_int_distribution<char32_t> cjk(0x4E00, 0x9FFF);
    std::vector<kelo::TextBatch::Id> ids;
    kelo::TextLayout layout;
    for (int i = 0; i < 50; ++i) {
        layout.shape(font, label(i, 20), {.size = 16.0f});
        ids.push_back(batch.add(
            font, layout,
            {.position = cell(static_cast<std::size_t>(i), 5, {10.0f, 20.0f}, {250.0f, 60.0f})}));
    }
    std::printf("churn: 10 of 50 labels get a new string (Latin and CJK) at a new size each "
                "frame, atlas of at most 4 pages of 1024 x 1024\n");
    const auto start = Clock::now();
    for (int frame = 1; frame <= frames; ++frame) {
        for (int change = 0; change < 10; ++change) {
            const auto i = static_cast<std::size_t>((frame * 10 + change) % 50);
            std::string text = label(frame, 12);
            const char32_t c = cjk(random);
            appendIdeograph(text, c);
            layout.shape(font, text, {.size = static_cast<float>(size(random))});
            batch.set(ids[i], font, layout,
                      {.position = cell(i, 5, {10.0f, 20.0f}, {250.0f, 60.0f})});
        }
        bench::beginFrame(Width, Height);
        batch.draw(window, view, {});
        window.swapBuffers();
        if (frame == 1000 || frame % 20'000 == 0 || frame == frames) {
            std::printf("  frame %6d: resident %.1f MiB, %zu page(s), %zu glyphs held, %llu "
                        "pages emptied, %.2f ms a frame so far\n",
                        frame, static_cast<double>(bench::residentKiB()) / 1024.0,
                        atlas->pageCount(), atlas->size(),
                        static_cast<unsigned long long>(atlas->evictions()),
                        elapsedMs(start) / frame);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    kelo::Window window;
    window.open("Text", Width, Height);
    const kelo::View view({0.0f, 0.0f}, {Width, Height}, -10.0f, 10.0f);
    if (argc > 1 && std::string(argv[1]) == "churn") {
        churn(window, view, argc > 2 ? std::stoi(argv[2]) : 100'000);
        return 0;
    }
    labels(window, view);
    rasterising();
    firstSeen(window, view, std::chrono::microseconds(0));
    firstSeen(window, view, std::chrono::microseconds(1000));
    return 0;
}
