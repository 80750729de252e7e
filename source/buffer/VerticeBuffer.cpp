#include <kelo/buffer/VerticeBuffer.hpp>

#include <kelo/platform/Window.hpp>
namespace kelo {

VerticeBuffer::VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                             std::size_t capacity, EditMode mode)
    : DynamicBuffer(vertexArray, capacity, 0, mode), m_layout(layout) {
    Window::RequireContext();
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
    const auto stride = static_cast<GLsizei>(weight() * sizeof(float));
    GLuint index = 0;
    std::size_t offset = 0;
    for (const layout::Value value : m_layout) {
        glVertexAttribPointer(index, value, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offset * sizeof(float)));
        glEnableVertexAttribArray(index);
        ++index;
        offset += value;
    }
}

std::size_t VerticeBuffer::weight() const {
    return layout::weight(m_layout);
}

std::size_t VerticeBuffer::vertices() const {
    const std::size_t floats = weight();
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
