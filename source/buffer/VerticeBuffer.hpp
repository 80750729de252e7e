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

// Its base has no virtual destructor: nothing deletes a VerticeBuffer through it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// A float vertex buffer of one vertex array. Each store it creates is described to that vertex
/// array as interleaved float attributes numbered from 0, in the order of its layout.
class VerticeBuffer : public DynamicBuffer<float, GL_ARRAY_BUFFER> {
public:
    /// A store with room for `capacity` floats and nothing in use.
    VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                  std::size_t capacity, EditMode mode);
    /// A store holding exactly `values`.
    VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                  const std::vector<float>& values, EditMode mode);
    virtual ~VerticeBuffer();

    VerticeBuffer(const VerticeBuffer&) = delete; // one owner per GL name
    VerticeBuffer& operator=(const VerticeBuffer&) = delete;

    /// Binds the vertex array, then this buffer.
    void bind() const override;
    /// Releases the vertex array and the array-buffer binding, but only when this buffer is the
    /// current array buffer.
    void unbind() const override;
    GLuint identifier() const override { return m_identifier; }
    void generate(const std::vector<float>& values) override;

    /// Floats per vertex.
    std::size_t weight() const;
    /// Whole vertices in use; 0 for a layout of weight 0.
    std::size_t vertices() const;
    /// True when the layout is the given one, value for value.
    bool compare(const std::list<layout::Value>& layout) const;

    bool operator==(const VerticeBuffer& other) const { return m_identifier == other.m_identifier; }
    std::strong_ordering operator<=>(const VerticeBuffer& other) const {
        return m_identifier <=> other.m_identifier;
    }
    /// True when this identifier is less than the other's.
    bool operator()(const VerticeBuffer& other) const { return *this < other; }

private:
    const VertexArray& m_vertexArray;
    GLuint m_identifier = 0;
    const EditMode m_mode = EditMode::Static;
    const std::list<layout::Value> m_layout;
};
#pragma GCC diagnostic pop

/// Appends the floats; returns the buffer so that appends chain.
VerticeBuffer& operator<<(VerticeBuffer& buffer, const std::initializer_list<float>& values);
VerticeBuffer& operator<<(VerticeBuffer& buffer, const std::vector<float>& values);

} // namespace kelo
