// Shapes against raw OpenGL: 100,000 circles, rectangles, ellipses and lines over a 1280 x 720
// window, drawn by a `ShapeBatch` and by a reference that draws the batch's own instances, read
// back from its buffer, with the same shaders from a static buffer in one instanced call: what
// the batch costs beyond its shaders. Then the same with the shapes added again every frame, as
// debug drawing does, against the reference uploading its whole buffer every frame. Runs of the
// two sides alternate, 9 runs of 1 s each; a rate is the median of its runs, a ratio the median
// of the ratios of neighbouring runs. Then shapes among sprites:
// 100,000 sprites on a map many windows wide, a few shapes among those in view, against the same
// sprites alone and against the shapes in a batch of their own drawn after the sprites, each
// case 7 times right after a run of the sprites alone, the median of its ratios to those runs.
//     scripts/with-display.sh build/bench/shapes/shapes_bench [COUNT [SHAPES AMONG SPRITES]]
#include "support/frames.hpp"
#include "support/median.hpp"
#include "support/shaders.hpp"
#include <kelo/engine/ShapeBatch.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/engine/quad_primitive.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace bench = kelo::bench;

namespace {

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr std::size_t Floats = 13; // per instance, as the batch lays it out

/// A diamond of one colour, transparent round it, as a tile's top.
kelo::TextureBuffer diamond(unsigned char red, unsigned char green, unsigned char blue) {
    constexpr int Side = 32;
    std::vector<unsigned char> pixels(Side * Side * 4, 0);
    for (int row = 0; row < Side; ++row) {
        for (int column = 0; column < Side; ++column) {
            if (std::abs(static_cast<float>(column) - 15.5f) / 16.0f +
                    std::abs(static_cast<float>(row) - 15.5f) / 16.0f <=
                1.0f) {
                unsigned char* pixel = &pixels[static_cast<std::size_t>(row * Side + column) * 4];
                pixel[0] = red;
                pixel[1] = green;
                pixel[2] = blue;
                pixel[3] = 255;
            }
        }
    }
    return {Side, Side, pixels.data(), GL_RGBA};
}

/// Sprites alone, with `among` shapes among them and with the shapes drawn after them by a batch
/// of their own, the shapes still and added again every frame.
void amongSprites(kelo::Window& window, std::size_t among) {
    const kelo::Atlas atlas({{"0", diamond(230, 60, 50)},
                             {"1", diamond(70, 200, 80)},
                             {"2", diamond(60, 110, 230)},
                             {"3", diamond(240, 210, 60)}});
    kelo::SpriteBatch alone(atlas);
    kelo::SpriteBatch with(atlas);
    // 100,000 tiles of an isometric grid, 16 pixels apart across and 8 up, about 14 windows, its
    // middle in view.
    constexpr int Columns = 500;
    constexpr int Rows = 200;
    kelo::Sprite sprite;
    sprite.size = {32.0f, 32.0f};
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            sprite.position = {static_cast<float>(column - row) * 16.0f - 1760.0f,
                               static_cast<float>(column + row) * 8.0f - 2440.0f};
            sprite.rect = atlas.rect(std::to_string((column + row) % 4));
            alone.add(sprite);
            with.add(sprite);
        }
    }
    kelo::ShapeBatch apart;
    std::mt19937 random(11);
    std::uniform_real_distribution<float> x(0.0f, Width);
    std::uniform_real_distribution<float> y(0.0f, Height);
    std::vector<glm::vec2> centres(among);
    for (glm::vec2& centre : centres) {
        centre = {x(random), y(random)};
    }
    const auto fill = [&](kelo::ShapeBatch& shapes) {
        shapes.clear();
        for (const glm::vec2 centre : centres) {
            shapes.circle(centre, 6.0f, {.colour = {1.0f, 1.0f, 1.0f, 0.6f}, .outline = 2.0f});
        }
    };
    fill(with.shapes());
    fill(apart);
    const kelo::View view({0.0f, 0.0f}, {Width, Height}, -10.0f, 10.0f);
    const auto drawAlone = [&] {
        bench::beginFrame(Width, Height);
        alone.draw(window, view, {});
    };
    const auto drawAmong = [&] {
        bench::beginFrame(Width, Height);
        with.draw(window, view, {});
    };
    const auto drawApart = [&] {
        bench::beginFrame(Width, Height);
        alone.draw(window, view, {});
        apart.draw(window, view, {});
    };
    const auto refillAmong = [&] {
        fill(with.shapes());
        drawAmong();
    };
    const auto refillApart = [&] {
        fill(apart);
        drawApart();
    };
    // Each case right after a run of the sprites alone, its figure the median of its ratios to
    // those runs: a shared machine's load drifts less between neighbouring runs.
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        {"shapes among the sprites, still", drawAmong},
        {"shapes after the sprites, a batch of their own, still", drawApart},
        {"shapes among the sprites, added again every frame", refillAmong},
        {"shapes after the sprites, added again every frame", refillApart}};
    std::vector<double> alones;
    std::vector<std::vector<double>> rates(cases.size()), ratios(cases.size());
    for (int round = 0; round < 7; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            alones.push_back(bench::framesPerSecond(window, drawAlone));
            rates[i].push_back(bench::framesPerSecond(window, cases[i].second));
            ratios[i].push_back(rates[i].back() / alones.back());
        }
    }
    std::printf("%d sprites, %zu shapes among those in view, at %d x %d\n", Columns * Rows, among,
                Width, Height);
    std::printf("sprites alone: %.2f frames/s\n", bench::median(alones));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::printf("%s: %.2f frames/s, ratio to sprites alone %.3f\n", cases[i].first,
                    bench::median(rates[i]), bench::median(ratios[i]));
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 100'000;
    const std::size_t among = argc > 2 ? std::stoul(argv[2]) : 100;
    kelo::Window window;
    window.open("Shapes", Width, Height);
    const kelo::View view({0.0f, 0.0f}, {Width, Height}, -10.0f, 10.0f);

    // A debug overlay's mix: small circles, boxes and ellipses, some outlined, and lines.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0.0f, Width);
    std::uniform_real_distribution<float> y(0.0f, Height);
    std::uniform_real_distribution<float> size(2.0f, 8.0f);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    struct Placed {
        int kind;
        glm::vec2 at, extent;
        kelo::ShapeStyle style;
    };
    std::vector<Placed> shapes(count);
    for (std::size_t i = 0; i < count; ++i) {
        kelo::ShapeStyle style;
        style.colour = {unit(random), unit(random), unit(random), 0.8f};
        style.outline = i % 3 == 0 ? 1.0f : 0.0f;
        shapes[i] = {
            static_cast<int>(i % 4), {x(random), y(random)}, {size(random), size(random)}, style};
    }
    kelo::ShapeBatch batch;
    const auto fill = [&] {
        batch.clear();
        for (const Placed& shape : shapes) {
            switch (shape.kind) {
            case 0:
                batch.circle(shape.at, shape.extent.x, shape.style);
                break;
            case 1:
                batch.rectangle(shape.at, shape.extent * 2.0f, shape.style, 20.0f);
                break;
            case 2:
                batch.ellipse(shape.at, shape.extent, shape.style, 45.0f);
                break;
            default:
                batch.line(shape.at, shape.at + shape.extent * 3.0f, 1.5f, shape.style);
                break;
            }
        }
    };
    fill();
    bench::beginFrame(Width, Height);
    batch.draw(window, view, {});

    // The reference: the batch's instances, in its drawing order, read back from its buffer.
    GLint buffer = 0;
    glGetVertexAttribIuiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING,
                          reinterpret_cast<GLuint*>(&buffer));
    std::vector<float> instances(count * Floats);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0,
                       static_cast<GLsizeiptr>(instances.size() * sizeof(float)), instances.data());
    GLuint vertexArray = 0;
    GLuint vertices = 0;
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glGenBuffers(1, &vertices);
    glBindBuffer(GL_ARRAY_BUFFER, vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(float)),
                 instances.data(), GL_STATIC_DRAW);
    for (GLuint attribute = 0; attribute < 4; ++attribute) {
        glEnableVertexAttribArray(attribute);
        const void* const offset = reinterpret_cast<const void*>(attribute * 4 * sizeof(float));
        if (attribute < 3) {
            glVertexAttribPointer(attribute, 4, GL_FLOAT, GL_FALSE, Floats * sizeof(float), offset);
        } else {
            glVertexAttribPointer(attribute, 4, GL_UNSIGNED_BYTE, GL_TRUE, Floats * sizeof(float),
                                  offset);
        }
        glVertexAttribDivisor(attribute, 1);
    }
    const GLuint program =
        bench::linkProgram(bench::fileText(kelo::shaderDirectory() / "Shape.vert").c_str(),
                           bench::fileText(kelo::shaderDirectory() / "Shape.frag").c_str());
    const glm::mat4 identity(1.0f);
    const glm::mat4 projection = view.projection() * view.view();
    const auto drawReference = [&] {
        bench::beginFrame(Width, Height);
        glUseProgram(program);
        glUniformMatrix4fv(glGetUniformLocation(program, "uProj"), 1, GL_FALSE, &projection[0][0]);
        glUniformMatrix4fv(glGetUniformLocation(program, "uView"), 1, GL_FALSE, &identity[0][0]);
        glUniform2f(glGetUniformLocation(program, "uPixels"), Width, Height);
        glUniform1i(glGetUniformLocation(program, "uPaths"), 0);
        glBindVertexArray(vertexArray);
        glDrawArraysInstanced(kelo::quad_primitive(), 0, 4, static_cast<GLsizei>(count));
    };
    const auto drawBatch = [&] {
        bench::beginFrame(Width, Height);
        batch.draw(window, view, {});
    };
    const auto refillBatch = [&] {
        fill();
        drawBatch();
    };
    const auto uploadReference = [&] {
        glBindBuffer(GL_ARRAY_BUFFER, vertices);
        glBufferSubData(GL_ARRAY_BUFFER, 0,
                        static_cast<GLsizeiptr>(instances.size() * sizeof(float)),
                        instances.data());
        drawReference();
    };

    // A ratio for each pair of neighbouring runs, the figure their median: at a few frames a
    // second, a shared machine's load drifts more between rounds than within one.
    std::vector<double> still, stillReference, stillRatios, refilled, refilledReference,
        refilledRatios;
    for (int round = 0; round < 9; ++round) {
        still.push_back(bench::framesPerSecond(window, drawBatch));
        stillReference.push_back(bench::framesPerSecond(window, drawReference));
        stillRatios.push_back(still.back() / stillReference.back());
    }
    for (int round = 0; round < 9; ++round) {
        refilled.push_back(bench::framesPerSecond(window, refillBatch));
        refilledReference.push_back(bench::framesPerSecond(window, uploadReference));
        refilledRatios.push_back(refilled.back() / refilledReference.back());
    }
    std::printf("shapes: %zu at %d x %d\n", count, Width, Height);
    std::printf("still: batch %.2f frames/s, reference %.2f, ratio %.3f\n", bench::median(still),
                bench::median(stillReference), bench::median(stillRatios));
    std::printf("added again every frame: batch %.2f frames/s, reference uploading %.2f, ratio "
                "%.3f\n",
                bench::median(refilled), bench::median(refilledReference),
                bench::median(refilledRatios));
    amongSprites(window, among);
    return 0;
}
