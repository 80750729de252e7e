#pragma once

#include <kelo/buffer/DynamicBuffer.hpp>
#include <kelo/buffer/EditMode.hpp>
#include <kelo/buffer/VertexArray.hpp>

#include <initializer_list>
#include <vector>

namespace kelo {

// Its base has no virtual destructor: nothing deletes an ElementBuffer through it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// An index buffer of one vertex array, which records it as its element array.
class ElementBuffer : public DynamicBuffer<unsigned int, GL_ELEMENT_ARRAY_BUFFER> {
public:
    /// A store with room for `capacity` indices and nothing in use.
    ElementBuffer(const VertexArray& vertexArray, std::size_t capacity, EditMode mode);
    /// A store holding exactly `indices`.
    ElementBuffer(const VertexArray& vertexArray, const std::vector<unsigned int>& indices,
                  EditMode mode);
    virtual ~ElementBuffer();

    ElementBuffer(const ElementBuffer&) = delete; // one owner per GL name
    ElementBuffer& operator=(const ElementBuffer&) = delete;

    /// Binds the vertex array, then this buffer as its element array.
    void bind() const override;
    /// Releases the vertex array, then the element-array binding, but only when this buffer is
    /// the current element array; the vertex array goes first so that it keeps this buffer.
    void unbind() const override;
    GLuint identifier() const override { return m_identifier; }
    void generate(const std::vector<unsigned int>& values) override;

private:
    const VertexArray& m_vertexArray;
    GLuint m_identifier = 0;
    const EditMode m_mode = EditMode::Static;
};
#pragma GCC diagnostic pop

/// Appends the indices; returns the buffer so that appends chain.
ElementBuffer& operator<<(ElementBuffer& buffer, const std::initializer_list<unsigned int>& values);
ElementBuffer& operator<<(ElementBuffer& buffer, const std::vector<unsigned int>& values);

} // namespace kelo
