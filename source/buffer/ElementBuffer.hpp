#pragma once

#include <kelo/buffer/DynamicBuffer.hpp>
#include <kelo/buffer/EditMode.hpp>
#include <kelo/buffer/VertexArray.hpp>

#include <initializer_list>
#include <vector>

namespace kelo {

/// An index buffer of one vertex array, which records it as its element array when it is bound
/// or made.
class ElementBuffer : public DynamicBuffer<unsigned int, GL_ELEMENT_ARRAY_BUFFER> {
public:
    /// A store with room for `capacity` indices and nothing in use.
    ElementBuffer(const VertexArray& vertexArray, std::size_t capacity, EditMode mode);
    /// A store holding exactly `indices`.
    ElementBuffer(const VertexArray& vertexArray, const std::vector<unsigned int>& indices,
                  EditMode mode);
};

/// Appends the indices; returns the buffer so that appends chain.
ElementBuffer& operator<<(ElementBuffer& buffer, const std::initializer_list<unsigned int>& values);
ElementBuffer& operator<<(ElementBuffer& buffer, const std::vector<unsigned int>& values);

} // namespace kelo
