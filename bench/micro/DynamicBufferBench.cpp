#include "bench.hpp"

#include <kelo/buffer/VerticeBuffer.hpp>

#include <optional>
#include <vector>

namespace kelo {
namespace {

/// Whether the store has room for the inserted values.
enum class Room { Fits, Reallocates };

// 16 floats inserted in the middle of a buffer of `range(0)` floats, made in place through a
// mapping when they fit, by a read-back and a new store when they do not. Each iteration starts
// from a fresh buffer, made outside the timing.
void insert(benchmark::State& state, Room room) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const VertexArray vertexArray(false);
    const std::list<layout::Value> layout{layout::Vec2, layout::Vec2};
    const std::vector<float> content(size, 1.0f);
    const std::vector<float> values(16, 2.0f);
    const std::size_t capacity = room == Room::Fits ? size + values.size() : size;
    std::optional<VerticeBuffer> buffer;
    std::size_t allocated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        buffer.reset();
        buffer.emplace(vertexArray, layout, capacity, EditMode::Static);
        buffer->push_back(content);
        state.ResumeTiming();
        const std::size_t before = bench::allocations();
        buffer->insert(values, size / 2);
        allocated += bench::allocations() - before;
    }
    state.counters["allocs"] =
        benchmark::Counter(static_cast<double>(allocated), benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK_CAPTURE(insert, fits, Room::Fits)->Arg(1 << 10)->Arg(1 << 16);
BENCHMARK_CAPTURE(insert, reallocates, Room::Reallocates)->Arg(1 << 10)->Arg(1 << 16);

} // namespace kelo
