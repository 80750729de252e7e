/*
 * Keeps a vertex array's attribute pointers in step with a store of floats. The constructors give
 * the base class its capacity and the count in use, then call generate, which makes the store,
 * points the attributes at it and enables them. A later call to point moves the start without a
 * new store. Sizes are counted in floats through the layout's weight and become bytes just for
 * OpenGL.
 */
#include <kelo/buffer/VerticeBuffer.hpp>

#include <kelo/platform/Window.hpp>
namespace kelo {

VerticeBuffer::VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                             std::size_t capacity, EditMode mode)
    : DynamicBuffer(vertexArray, capacity, 0, mode), m_layout(layout) {
    Window::RequireContext();
    // Called here because a virtual call from the base constructor would not reach this override,
    // and m_layout is built after the base.
    generate({});
}

VerticeBuffer::VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                             std::size_t capacity, EditMode mode, unsigned int divisor)
    : DynamicBuffer(vertexArray, capacity, 0, mode), m_layout(layout), m_divisor(divisor) {
    generate({});
}

VerticeBuffer::VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                             const std::vector<float>& values, EditMode mode)
    : DynamicBuffer(vertexArray, values.size(), values.size(), mode), m_layout(layout) {
    Window::RequireContext();
    generate(values);
}

VerticeBuffer::~VerticeBuffer() = default;

void VerticeBuffer::generate(const std::vector<float>& values) {
    DynamicBuffer::generate(values);
    // A new buffer object: the vertex array must be pointed at it again.
    point(0);
    for (GLuint index = 0; index < m_layout.size(); ++index) {
        glEnableVertexAttribArray(index);
        // Attributes advance once per vertex by default, so a divisor of 0 needs no call.
        if (m_divisor != 0) {
            glVertexAttribDivisor(index, m_divisor);
        }
    }
}

void VerticeBuffer::point(std::size_t first) const {
    bind();
    // For Vec2 then Bytes4 the stride is 3 floats, 12 bytes; with first = 2 the attributes start
    // at bytes 24 and 32.
    const std::size_t stride = weight() * sizeof(float);
    GLuint index = 0;
    std::size_t offset = first * stride;
    for (const layout::Value value : m_layout) {
        const bool bytes = value == layout::Bytes4;
        // Bytes4 is 0x84, not a component count, hence the explicit 4; normalising maps 0 to 255
        // onto 0 to 1.
        glVertexAttribPointer(index, bytes ? 4 : value, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                              bytes ? GL_TRUE : GL_FALSE, static_cast<GLsizei>(stride),
                              reinterpret_cast<const void*>(offset));
        ++index;
        offset += layout::floats(value) * sizeof(float);
    }
}

std::size_t VerticeBuffer::weight() const {
    return layout::weight(m_layout);
}

std::size_t VerticeBuffer::vertices() const {
    const std::size_t floats = weight();
    // The division drops an incomplete vertex: 10 floats at weight 4 give 2.
    return floats == 0 ? 0 : size() / floats;
}

bool VerticeBuffer::compare(const std::list<layout::Value>& layout) const {
    return m_layout == layout;
}

VerticeBuffer& operator<<(VerticeBuffer& buffer, const std::initializer_list<float>& values) {
    buffer.push_back(std::vector<float>(values));
    return buffer;
}

VerticeBuffer& operator<<(VerticeBuffer& buffer, const std::vector<float>& values) {
    buffer.push_back(values);
    return buffer;
}

} // namespace kelo
