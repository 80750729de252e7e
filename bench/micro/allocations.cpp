/*
 * Subtracts the count read just before the timed loop, so a benchmark's setup stays out of
 * "allocs".
 */
#include "bench.hpp"

namespace kelo::bench {

void reportAllocations(benchmark::State& state, std::size_t before) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

} // namespace kelo::bench
