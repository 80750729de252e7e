/*
 * Creates the index store at construction, either reserved or filled, and turns each `<<` into a
 * `push_back` at the end of the elements in use.
 */
#include <kelo/buffer/ElementBuffer.hpp>

#include <kelo/platform/Window.hpp>
namespace kelo {

ElementBuffer::ElementBuffer(const VertexArray& vertexArray, std::size_t capacity, EditMode mode)
    : DynamicBuffer(vertexArray, capacity, 0, mode) {
    Window::RequireContext();
    // With capacity 6, six indices can be appended in place; a seventh replaces the store.
    generate({});
}

ElementBuffer::ElementBuffer(const VertexArray& vertexArray,
                             const std::vector<unsigned int>& indices, EditMode mode)
    : DynamicBuffer(vertexArray, indices.size(), indices.size(), mode) {
    Window::RequireContext();
    // Size equals capacity here, so the first non-empty append already makes a new store.
    generate(indices);
}

ElementBuffer& operator<<(ElementBuffer& buffer,
                          const std::initializer_list<unsigned int>& values) {
    buffer.push_back(std::vector<unsigned int>(values));
    return buffer;
}

ElementBuffer& operator<<(ElementBuffer& buffer, const std::vector<unsigned int>& values) {
    buffer.push_back(values);
    return buffer;
}

} // namespace kelo
