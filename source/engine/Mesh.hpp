#pragma once

#include <kelo/buffer/VertexArray.hpp>
#include <kelo/buffer/VerticeBuffer.hpp>

#include <utility>

namespace kelo {

/// A vertex array and the one vertex buffer it describes, which a group holds on the heap so that
/// the group can move: the buffer refers to its vertex array, so neither may move, and they go
/// together, the buffer first.
struct Mesh {
    /// The buffer made on the vertex array from the `VerticeBuffer` constructor's other arguments.
    template <typename... Arguments>
    explicit Mesh(Arguments&&... arguments)
        : buffer(array, std::forward<Arguments>(arguments)...) {}

    VertexArray array{false};
    VerticeBuffer buffer;
};

} // namespace kelo
