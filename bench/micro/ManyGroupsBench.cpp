#include "bench.hpp"
#include "support/memory.hpp"

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/main/to_screen_coordinate.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Texture.hpp>

#include <GL/glew.h>

#include <chrono>
#include <memory>
#include <vector>

namespace kelo {
namespace {

// A tall map drawn one group per stack, as a game that sorts each stack on its own does.
constexpr std::size_t Stacks = 827;
constexpr std::size_t Levels = 12;

/// 827 groups of 12 cubes each, one group per stack of a square map.
struct Stacks827 {
    Stacks827() : texture("assets/textures/Cube_Red.png", 0) {
        images.reserve(Stacks * Levels);
        for (std::size_t stack = 0; stack < Stacks; ++stack) {
            ImageGroup& group = *groups.emplace_back(std::make_unique<ImageGroup>());
            const std::size_t row = stack / 29;
            const glm::vec2 cell(static_cast<float>(stack % 29), static_cast<float>(row));
            for (std::size_t level = 0; level < Levels; ++level) {
                Image& image = images.emplace_back(texture);
                image.setPosition(
                    to_screen_coordinate(cell, 32.0f, 32.0f, static_cast<float>(level)));
                group.add(image);
            }
        }
    }

    void draw() const {
        for (const auto& group : groups) {
            group->draw(bench::window(), camera, layers);
        }
    }

    Texture texture;
    std::vector<Image> images;
    std::vector<std::unique_ptr<ImageGroup>> groups;
    const View camera{glm::vec2(-500.0f, 0.0f), glm::vec2(1000.0f, 600.0f), -10.0f, 10.0f};
    std::vector<std::reference_wrapper<const Texture>> layers;
};

// A frame of the scene on the calling thread, and what making the scene cost: its time, the
// resident memory it added and the process's peak.
void manyGroups(benchmark::State& state) {
    const long before = bench::residentKiB();
    const auto start = std::chrono::steady_clock::now();
    const Stacks827 scene;
    const std::chrono::duration<double, std::milli> built =
        std::chrono::steady_clock::now() - start;
    scene.draw();
    glFinish();
    state.counters["build_ms"] = built.count();
    state.counters["rss_MiB"] = static_cast<double>(bench::residentKiB() - before) / 1024.0;
    for (auto _ : state) {
        scene.draw();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    state.counters["peak_MiB"] = static_cast<double>(bench::peakResidentKiB()) / 1024.0;
    if (glGetError() != GL_NO_ERROR) {
        state.SkipWithError("OpenGL reported an error");
    }
}

} // namespace

BENCHMARK(manyGroups)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace kelo
