#include <kelo/buffer/VerticeBuffer.hpp>

namespace kelo {

VerticeBuffer::VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                             std::size_t capacity, EditMode mode)
    : DynamicBuffer(capacity, 0), m_vertexArray(vertexArray), m_mode(mode), m_layout(layout) {
    generate({});
}

VerticeBuffer::VerticeBuffer(const VertexArray& vertexArray, const std::list<layout::Value>& layout,
                             const std::vector<float>& values, EditMode mode)
    : DynamicBuffer(values.size(), values.size()), m_vertexArray(vertexArray), m_mode(mode),
      m_layout(layout) {
    generate(values);
}

VerticeBuffer::~VerticeBuffer() {
    unbind();
    glDeleteBuffers(1, &m_identifier);
}

void VerticeBuffer::bind() const {
    if (m_identifier != 0) {
        m_vertexArray.bind();
        glBindBuffer(GL_ARRAY_BUFFER, m_identifier);
    }
}

void VerticeBuffer::unbind() const {
    GLint current = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &current);
    if (static_cast<GLuint>(current) == m_identifier) {
        m_vertexArray.unbind();
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    }
}

void VerticeBuffer::generate(const std::vector<float>& values) {
    m_vertexArray.bind();
    if (m_identifier != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &m_identifier);
    }
    glGenBuffers(1, &m_identifier);
    glBindBuffer(GL_ARRAY_BUFFER, m_identifier);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(max_size() * sizeof(float)),
                 values.empty() ? nullptr : values.data(), static_cast<GLenum>(m_mode));

    // A new buffer object: the vertex array must be pointed at it again.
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
