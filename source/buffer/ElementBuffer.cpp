#include <kelo/buffer/ElementBuffer.hpp>

namespace kelo {

ElementBuffer::ElementBuffer(const VertexArray& vertexArray, std::size_t capacity, EditMode mode)
    : DynamicBuffer(capacity, 0), m_vertexArray(vertexArray), m_mode(mode) {
    generate({});
}

ElementBuffer::ElementBuffer(const VertexArray& vertexArray,
                             const std::vector<unsigned int>& indices, EditMode mode)
    : DynamicBuffer(indices.size(), indices.size()), m_vertexArray(vertexArray), m_mode(mode) {
    generate(indices);
}

ElementBuffer::~ElementBuffer() {
    unbind();
    glDeleteBuffers(1, &m_identifier);
}

void ElementBuffer::bind() const {
    if (m_identifier != 0) {
        m_vertexArray.bind();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_identifier);
    }
}

void ElementBuffer::unbind() const {
    GLint current = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &current);
    if (static_cast<GLuint>(current) == m_identifier) {
        m_vertexArray.unbind();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
}

void ElementBuffer::generate(const std::vector<unsigned int>& values) {
    m_vertexArray.bind();
    if (m_identifier != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDeleteBuffers(1, &m_identifier);
    }
    glGenBuffers(1, &m_identifier);
    // Recorded in the vertex array bound above.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_identifier);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(max_size() * sizeof(unsigned int)),
                 values.empty() ? nullptr : values.data(), static_cast<GLenum>(m_mode));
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
