#include "bench.hpp"

#include <kelo/shader/Program.hpp>

#include <string>
#include <vector>

namespace kelo {
namespace {

/// The program of the shaders beside this file, linked and in use.
struct NamedUniforms {
    NamedUniforms() {
        Source vertex("bench/micro/shaders/Names.vert", Source::Vertex);
        Source fragment("bench/micro/shaders/Names.frag", Source::Fragment);
        program.attach(vertex);
        program.attach(fragment);
        program.link();
        program.use();
    }

    Program program;
};

// The name reaches setUniform as the draw groups give it, a string literal turned into a
// std::string at each call. The value changes at each call, as a batch's models do.
void setMatrix(benchmark::State& state, const char* name) {
    const NamedUniforms uniforms;
    glm::mat4 matrix(1.0f);
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        matrix[3][0] += 1.0f;
        uniforms.program.setUniform(name, matrix);
    }
    bench::reportAllocations(state, before);
}

void setMatrices(benchmark::State& state, const char* name) {
    const NamedUniforms uniforms;
    std::vector<glm::mat4> matrices(124, glm::mat4(1.0f));
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        matrices.front()[3][0] += 1.0f;
        uniforms.program.setUniform(name, matrices);
    }
    bench::reportAllocations(state, before);
}

} // namespace

BENCHMARK_CAPTURE(setMatrix, short_name, "uProj");
BENCHMARK_CAPTURE(setMatrix, long_name, "uProjectionOfTheView");
BENCHMARK_CAPTURE(setMatrices, short_name, "uModel");
BENCHMARK_CAPTURE(setMatrices, long_name, "uModelsOfTheInstances");

} // namespace kelo
