// Particles against raw OpenGL: 1,000,000 live particles over a 1280 x 720 window, drawn by a
// `Particles` group and by a reference that draws the same quads, placed on the CPU at the same
// time, from a static vertex buffer with GL_QUADS. Runs of the two sides alternate; each figure
// is the median of 5 runs of 1 s. Also: the CPU cost of emitting, the bytes uploaded and heap
// allocations per frame once the particles are born.
//     scripts/with-display.sh build/bench/particles/particles_bench [COUNT]
#include "support/StaticQuads.hpp"
#include "support/UploadCount.hpp"
#include "support/allocations.hpp"
#include "support/frames.hpp"
#include "support/median.hpp"
#include <kelo/engine/Particles.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench = kelo::bench;

namespace {

constexpr int Width = 1280;
constexpr int Height = 720;
constexpr double Time = 3.0; // when the frames are drawn, on the particles' clock

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
    kelo::Window window;
    window.open("Particles", Width, Height);

    const std::vector<unsigned char> white(4 * 4 * 4, 255);
    const kelo::Atlas atlas(std::vector<std::pair<std::string, kelo::TextureBuffer>>{
        {"spark", kelo::TextureBuffer(4, 4, white.data(), GL_RGBA)}});
    kelo::ParticleStyle style;
    style.rect = atlas.rect(0);
    style.lifetime = 1000.0f; // all alive while measured
    style.speed = 20.0f;
    style.speedSpread = 20.0f;
    style.acceleration = {0.0f, -4.0f};
    style.sizeAtBirth = 3.0f;
    style.sizeAtDeath = 5.0f;
    style.spin = 30.0f;
    style.colours = {{1.0f, 0.8f, 0.2f, 1.0f}, {1.0f, 0.2f, 0.1f, 0.5f}};
    kelo::Particles particles(atlas, style, count);

    // Emitting: from points spread over the window, as many bursts of 100 as it takes.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0.0f, Width);
    std::uniform_real_distribution<float> y(0.0f, Height);
    std::vector<glm::vec2> sources(count / 100 + 1);
    for (glm::vec2& source : sources) {
        source = {x(random), y(random)};
    }
    // Twice: the first time the group's staging grows to the burst's size, as in a game's
    // first frames; the second is the steady cost. The draw between uploads the first.
    const kelo::View view({0.0f, 0.0f}, {Width, Height}, -10.0f, 10.0f);
    double emitNs[2] = {};
    for (double& cost : emitNs) {
        const auto emitStart = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; i += 100) {
            particles.emit(sources[i / 100], std::min<std::size_t>(100, count - i), 0.0);
        }
        cost =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - emitStart)
                .count() /
            static_cast<double>(count);
        particles.draw(window, view, {});
    }

    particles.setTime(Time);
    const auto drawParticles = [&] {
        bench::beginFrame(Width, Height);
        particles.draw(window, view, {});
    };

    // The reference: every particle's quad at the same time, placed as the vertex stage places
    // it, in a static buffer. The births are read back from the particles' own buffer, so that
    // both sides draw the same particles.
    drawParticles(); // uploads the births
    GLint buffer = 0;
    glGetVertexAttribIuiv(0, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING,
                          reinterpret_cast<GLuint*>(&buffer));
    std::vector<float> born(count * 7);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(born.size() * sizeof(float)),
                       born.data());
    std::vector<float> quads;
    quads.reserve(count * 4 * 8);
    const glm::vec2 atlasSize(static_cast<float>(atlas.width()),
                              static_cast<float>(atlas.height()));
    const glm::vec2 low = glm::vec2(style.rect.x, style.rect.y) / atlasSize;
    const glm::vec2 high =
        glm::vec2(style.rect.x + style.rect.width, style.rect.y + style.rect.height) / atlasSize;
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = born.data() + i * 7;
        const float age = static_cast<float>(Time) - p[4];
        const float life = age / p[5];
        const glm::vec2 centre = glm::vec2(p[0], p[1]) + glm::vec2(p[2], p[3]) * age +
                                 0.5f * style.acceleration * age * age;
        const float size = style.sizeAtBirth + (style.sizeAtDeath - style.sizeAtBirth) * life;
        const float turn = glm::radians(p[6] * age);
        const glm::vec4 tint = glm::mix(style.colours[0], style.colours[1], life);
        for (int corner = 0; corner < 4; ++corner) {
            const glm::vec2 at(static_cast<float>(((corner + 1) >> 1) & 1),
                               static_cast<float>(corner >> 1));
            const glm::vec2 offset = (at - 0.5f) * size;
            const glm::vec2 world =
                centre + glm::vec2(std::cos(turn) * offset.x - std::sin(turn) * offset.y,
                                   std::sin(turn) * offset.x + std::cos(turn) * offset.y);
            const glm::vec2 uv = glm::mix(low, high, at);
            quads.insert(quads.end(),
                         {world.x, world.y, uv.x, uv.y, tint.r, tint.g, tint.b, tint.a});
        }
    }
    const bench::StaticQuads staticQuads(quads);
    const glm::mat4 projection = view.projection() * view.view();
    const auto drawReference = [&] {
        bench::beginFrame(Width, Height);
        staticQuads.draw(projection, atlas.texture());
    };

    // Steady frames: what they upload and allocate.
    std::size_t steadyAllocations = 0;
    std::size_t steadyBytes = 0;
    constexpr int SteadyFrames = 20;
    {
        const bench::UploadCount uploads;
        const std::size_t allocationsBefore = bench::allocations();
        for (int frame = 0; frame < SteadyFrames; ++frame) {
            particles.setTime(Time + frame * 1e-3);
            drawParticles();
            window.swapBuffers();
        }
        particles.setTime(Time);
        steadyAllocations = bench::allocations() - allocationsBefore;
        steadyBytes = uploads.bytes();
    }

    std::vector<double> contender;
    std::vector<double> reference;
    for (int round = 0; round < 5; ++round) {
        contender.push_back(bench::framesPerSecond(window, drawParticles));
        reference.push_back(bench::framesPerSecond(window, drawReference));
    }
    std::printf("particles: %zu live at %d x %d\n", count, Width, Height);
    std::printf("emitting: %.1f ns a particle, %.1f once the staging has grown\n", emitNs[0],
                emitNs[1]);
    std::printf("steady frames: %.1f bytes uploaded and %.1f heap allocations a frame\n",
                static_cast<double>(steadyBytes) / SteadyFrames,
                static_cast<double>(steadyAllocations) / SteadyFrames);
    std::printf("frames/s: particles %.2f, static quads %.2f, ratio %.3f\n",
                bench::median(contender), bench::median(reference),
                bench::median(contender) / bench::median(reference));
    return 0;
}
