#include "bench.hpp"

#include <kelo/scene/Transformable.hpp>

namespace kelo {
namespace {

/// Whether the object is turned, or only placed and sized as every image is.
enum class Turn { None, AboutZ };

Transformable placed(Turn turn) {
    Transformable transform(glm::vec3(48.0f, 16.0f, 0.0f), glm::vec3(16.0f, 16.0f, 0.0f));
    transform.setScaling(32.0f, 32.0f, 0.0f);
    if (turn == Turn::AboutZ) {
        transform.setRotation(30.0f, Transformable::Axis::Z);
    }
    return transform;
}

// The rebuild that a moved object costs at its next draw.
void modelAfterChange(benchmark::State& state, Turn turn) {
    Transformable transform = placed(turn);
    float x = 0.0f;
    const std::size_t before = bench::allocations();
    for (auto _ : state) {
        transform.setX(x);
        benchmark::DoNotOptimize(transform.model());
        x += 1.0f;
    }
    bench::reportAllocations(state, before);
}

// What an object that did not move costs: the stale test and a reference.
void modelUnchanged(benchmark::State& state) {
    const Transformable transform = placed(Turn::None);
    for (auto _ : state) {
        benchmark::DoNotOptimize(transform.model());
    }
}

} // namespace

BENCHMARK_CAPTURE(modelAfterChange, image, Turn::None);
BENCHMARK_CAPTURE(modelAfterChange, turned, Turn::AboutZ);
BENCHMARK(modelUnchanged);

} // namespace kelo
