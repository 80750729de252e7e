#include "bench.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Counts what the engine and the standard library take from the heap; the driver allocates with
// malloc and is not counted.
std::atomic<std::size_t> count{0};

} // namespace

void* operator new(std::size_t size) {
    count.fetch_add(1, std::memory_order_relaxed);
    if (void* const block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace kelo::bench {

std::size_t allocations() {
    return count.load(std::memory_order_relaxed);
}

void reportAllocations(benchmark::State& state, std::size_t before) {
    state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations() - before),
                                                  benchmark::Counter::kAvgIterations);
}

} // namespace kelo::bench
