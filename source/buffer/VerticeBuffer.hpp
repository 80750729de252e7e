#pragma once

#include <kelo/buffer/DynamicBuffer.hpp>
#include <kelo/buffer/EditMode.hpp>
#include <kelo/buffer/Layout.hpp>
#include <kelo/buffer/VertexArray.hpp>

#include <compare>
#include <initializer_list>
#include <list>
#include <vector>

namespace kelo {

/// A float vertex buffer of one vertex array. Each store it creates is described to that vertex
/// array as interleaved attributes numbered from 0, in the order of its layout (a `Bytes4`
/// attribute takes the room of one float and holds four bytes); with a
/// divisor d other than 0 they advance once every d instances instead of once per vertex.
class VerticeBuffer : public DynamicBuffer<float, GL_ARRAY_BUFFER> {
public:
    /// A store with room for `capacity` floats and nothing in use.
    VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                  std::size_t capacity, EditMode mode);
    /// The same, its attributes advancing once every `divisor` instances.
    VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                  std::size_t capacity, EditMode mode, unsigned int divisor);
    /// A store holding exactly `values`.
    VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                  const std::vector<float>& values, EditMode mode);
    // Out of line: inlined where an optional holds the buffer, the layout's destruction makes
    // GCC 12 warn of a list that may be used uninitialised.
    ~VerticeBuffer() override;

    /// A new store, as `DynamicBuffer` makes it, described to the vertex array: a new buffer
    /// object must be pointed at again.
    void generate(const std::vector<float>& values) override;
    /// Points the vertex array's attributes at the store from vertex `first` on, so that a draw
    /// starts there; binds the buffer.
    void point(std::size_t first) const;

    /// Floats per vertex.
    std::size_t weight() const;
    /// Whole vertices in use; 0 for a layout of weight 0.
    std::size_t vertices() const;
    /// True when the layout is the given one, value for value.
    bool compare(const std::list<layout::Value>& layout) const;

    bool operator==(const VerticeBuffer& other) const { return identifier() == other.identifier(); }
    std::strong_ordering operator<=>(const VerticeBuffer& other) const {
        return identifier() <=> other.identifier();
    }
    /// True when this identifier is less than the other's.
    bool operator()(const VerticeBuffer& other) const { return *this < other; }

private:
    const std::list<layout::Value> m_layout;
    const unsigned int m_divisor = 0;
};

/// Appends the floats; returns the buffer so that appends chain.
VerticeBuffer& operator<<(VerticeBuffer& buffer, const std::initializer_list<float>& values);
VerticeBuffer& operator<<(VerticeBuffer& buffer, const std::vector<float>& values);

} // namespace kelo
