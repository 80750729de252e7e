#include "bench.hpp"

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/main/to_screen_coordinate.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/scene/isometric_sorter.hpp>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace kelo {
namespace {

/// Which pictures the images show: the four cube pictures, so that consecutive images in the
/// drawing order always change texture, or the first one for all.
enum class Pictures { Interleaved, One };

/// Where the images lie in memory: row after row of the grid, so that the drawing order jumps
/// about, or in the drawing order itself, as a map built from the back lies.
enum class Layout { Rows, DrawingOrder };

std::vector<Texture> cubePictures() {
    std::vector<Texture> textures;
    for (const char* const colour : {"Red", "Green", "Blue", "Yellow"}) {
        textures.emplace_back("assets/textures/Cube_" + std::string(colour) + ".png", 0);
    }
    return textures;
}

/// `count` images of 32 × 32 on the cells of a square isometric grid, row after row.
std::vector<Image> isometricImages(std::size_t count, const Texture& texture) {
    const auto side = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::vector<Image> images;
    images.reserve(count); // the group holds them by address
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t row = i / side;
        const glm::vec2 cell(static_cast<float>(i % side), static_cast<float>(row));
        images.emplace_back(texture).setPosition(to_screen_coordinate(cell, 32.0f, 32.0f, 0.0f));
    }
    return images;
}

/// A camera that sees every image.
View overview(const std::vector<Image>& images) {
    glm::vec2 low(images.front().transformation().x(), images.front().transformation().y());
    glm::vec2 high = low;
    for (const Image& image : images) {
        const glm::vec2 corner(image.transformation().x(), image.transformation().y());
        low = glm::min(low, corner);
        high = glm::max(high, corner + 32.0f);
    }
    return View(low, high - low, -10.0f, 10.0f);
}

/// One group holding `count` images, and a camera that sees them all.
struct Scene {
    Scene(std::size_t count, Pictures pictures, Layout layout = Layout::Rows)
        : textures(cubePictures()), images(isometricImages(count, textures.front())),
          camera(overview(images)) {
        if (layout == Layout::DrawingOrder) {
            std::sort(images.begin(), images.end(), isometric_sorter());
        }
        for (const Image& image : images) {
            group.add(image);
        }
        // Pictures are dealt in the drawing order, which a texture change leaves as it is.
        std::vector<Image*> order;
        for (Image& image : images) {
            order.push_back(&image);
        }
        std::sort(order.begin(), order.end(),
                  [](const Image* a, const Image* b) { return isometric_sorter()(*a, *b); });
        const std::size_t kinds = pictures == Pictures::Interleaved ? textures.size() : 1;
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i]->link(textures[i % kinds]);
        }
    }

    void draw() const { group.draw(bench::window(), camera, layers); }

    std::vector<Texture> textures;
    std::vector<Image> images;
    ImageGroup group;
    View camera;
    std::vector<std::reference_wrapper<const Texture>> layers;
};

void finish(benchmark::State& state, std::size_t count, std::size_t allocationsBefore) {
    bench::reportAllocations(state, allocationsBefore);
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(count));
    if (glGetError() != GL_NO_ERROR) {
        state.SkipWithError("OpenGL reported an error");
    }
}

// A whole draw on the calling thread: walking the set, gathering, binding, uploading and
// submitting. The wait for the rasterizer threads is left out of the timing, so that every
// draw starts on an idle driver.
void drawWithGl(benchmark::State& state, Pictures pictures) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const Scene scene(count, pictures);
    scene.draw();
    glFinish();
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        scene.draw();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    finish(state, count, before);
}

void GLAPIENTRY skipDrawArraysInstanced(GLenum, GLint, GLsizei, GLsizei) {}
void GLAPIENTRY skipUniformMatrix4fv(GLint, GLsizei, GLboolean, const GLfloat*) {}
void GLAPIENTRY skipUniform1iv(GLint, GLsizei, const GLint*) {}

/// Turns the uniform uploads and the draw calls of a flush into calls that do nothing, for as
/// long as it lives. The binds stay real: they come once per draw or per texture of a batch, and
/// glBindTexture is no loader entry point that could be swapped.
class SkippedFlush {
public:
    SkippedFlush() {
        glDrawArraysInstanced = skipDrawArraysInstanced;
        glUniformMatrix4fv = skipUniformMatrix4fv;
        glUniform1iv = skipUniform1iv;
    }
    ~SkippedFlush() {
        glDrawArraysInstanced = m_drawArraysInstanced;
        glUniformMatrix4fv = m_uniformMatrix4fv;
        glUniform1iv = m_uniform1iv;
    }
    SkippedFlush(const SkippedFlush&) = delete;
    SkippedFlush& operator=(const SkippedFlush&) = delete;

private:
    const PFNGLDRAWARRAYSINSTANCEDPROC m_drawArraysInstanced = glDrawArraysInstanced;
    const PFNGLUNIFORMMATRIX4FVPROC m_uniformMatrix4fv = glUniformMatrix4fv;
    const PFNGLUNIFORM1IVPROC m_uniform1iv = glUniform1iv;
};

// The engine's own CPU work: walking the set and gathering the batches. Only the binds still
// reach the driver.
void drawGatherOnly(benchmark::State& state, Pictures pictures, Layout layout) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const Scene scene(count, pictures, layout);
    const SkippedFlush skipped;
    scene.draw();
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        scene.draw();
    }
    finish(state, count, before);
}

// Insertion into the ordered set alone: each iteration fills a fresh group, built and destroyed
// outside the timing. The images are added row after row, as the demo adds its map.
void add(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<Texture> textures = cubePictures();
    const std::vector<Image> images = isometricImages(count, textures.front());
    std::optional<ImageGroup> group;
    std::size_t allocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        group.emplace();
        state.ResumeTiming();
        const std::size_t before = bench::allocations();
        for (const Image& image : images) {
            group->add(image);
        }
        allocated += bench::allocations() - before;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(count));
}

/// Moves every image of `scene` whose index is a multiple of `stride` two rows up or down, by
/// turns: each takes another place in the order.
void moveSome(Scene& scene, std::size_t stride, float& offset) {
    for (std::size_t i = 0; i < scene.images.size(); i += stride) {
        Image& image = scene.images[i];
        image.setPosition({image.transformation().x(), image.transformation().y() + offset});
    }
    offset = -offset;
}

// k of n images move: what keeping the order costs, O(log n) a move; items are moves.
void move(benchmark::State& state) {
    const auto moved = static_cast<std::size_t>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    Scene scene(count, Pictures::Interleaved);
    float offset = 16.0f;
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        moveSome(scene, count / moved, offset);
    }
    bench::reportAllocations(state, before);
    state.SetItemsProcessed(state.iterations() * static_cast<benchmark::IterationCount>(moved));
}

// A frame in which k of n images moved, gathered as drawGatherOnly does: it allocates nothing.
void movedFrame(benchmark::State& state) {
    const auto moved = static_cast<std::size_t>(state.range(0));
    const auto count = static_cast<std::size_t>(state.range(1));
    Scene scene(count, Pictures::Interleaved);
    const SkippedFlush skipped;
    float offset = 16.0f;
    scene.draw();
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        moveSome(scene, count / moved, offset);
        scene.draw();
    }
    finish(state, count, before);
}

// One image taken out of the group and put back, O(log n) each way; items are removals.
void removeAndAdd(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Scene scene(count, Pictures::Interleaved);
    std::size_t next = 0;
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        const Image& image = scene.images[next];
        scene.group.remove(image);
        scene.group.add(image);
        next = (next + 7919) % count; // spread over the map
    }
    bench::reportAllocations(state, before);
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK_CAPTURE(drawWithGl, interleaved, Pictures::Interleaved)
    ->Arg(99)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawWithGl, one_picture, Pictures::One)
    ->Arg(99)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawGatherOnly, interleaved, Pictures::Interleaved, Layout::Rows)
    ->Arg(99)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawGatherOnly, in_drawing_order, Pictures::Interleaved, Layout::DrawingOrder)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(drawGatherOnly, one_picture, Pictures::One, Layout::Rows)
    ->Arg(99)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(add)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(move)
    ->ArgsProduct({{1, 100, 1000}, {10000, 100000}})
    ->ArgNames({"moved", "images"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(movedFrame)
    ->ArgsProduct({{1, 100, 1000}, {10000, 100000}})
    ->ArgNames({"moved", "images"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(removeAndAdd)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace kelo
