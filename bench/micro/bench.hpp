#pragma once

#include "support/allocations.hpp"
#include <benchmark/benchmark.h>

#include <cstddef>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The window opened before the benchmarks run; its OpenGL context is current.
const Window& window();

/// Shows the allocations made since `before` as a count per iteration.
void reportAllocations(benchmark::State& state, std::size_t before);

} // namespace kelo::bench
