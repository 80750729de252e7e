/*
 * Owns one vertex array name, made on the context current at construction and given back to that
 * same context.
 */
#include <kelo/buffer/VertexArray.hpp>

#include <kelo/platform/Context.hpp>

namespace kelo {

VertexArray::VertexArray(bool bindNow) : m_context(&Context::Current()) {
    glGenVertexArrays(1, &m_identifier);
    if (bindNow) {
        bind();
    }
}

VertexArray::~VertexArray() {
    // Vertex array names are not shared between contexts, so the binding query and the deletion
    // must reach the owner.
    const Context::Scope scope(*m_context);
    unbind();
    glDeleteVertexArrays(1, &m_identifier);
}

void VertexArray::bind() const {
    if (m_identifier != 0) {
        glBindVertexArray(m_identifier);
    }
}

void VertexArray::unbind() const {
    GLint current = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &current);
    if (static_cast<GLuint>(current) == m_identifier) {
        glBindVertexArray(0);
    }
}

} // namespace kelo
