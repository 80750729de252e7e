// The browser's suites only (empty on the desktop): the desktop calls the tests read OpenGL's
// state with that WebGL lacks, built on what it has, each leaving the bindings as it found them;
// and the entry points the tests swap (support/web_entry_points.hpp).
#ifdef __EMSCRIPTEN__
#define KELO_WEB_ENTRY_POINTS_DEFINED
#include "support/web_entry_points.hpp"

#include <GL/glew.h>

#include <emscripten.h>

// WebGL has no labels: the label is kept on the buffer's own WebGL object, so that it goes with
// the object and a new object under a freed name has none.
EM_JS(void, setBufferLabel, (GLuint name, const char* label), {
    GL.buffers[name].keloLabel = UTF8ToString(label);
});
EM_JS(int, bufferLabel, (GLuint name, char* label, int size), {
    return stringToUTF8(GL.buffers[name].keloLabel || "", label, size);
});

namespace {

/// While alive, `buffer` is bound to GL_COPY_READ_BUFFER, which the engine never binds.
class ReadBinding {
public:
    explicit ReadBinding(GLuint buffer) {
        glGetIntegerv(GL_COPY_READ_BUFFER_BINDING, &m_previous);
        glBindBuffer(GL_COPY_READ_BUFFER, buffer);
    }
    ~ReadBinding() { glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(m_previous)); }

    ReadBinding(const ReadBinding&) = delete;
    ReadBinding& operator=(const ReadBinding&) = delete;

private:
    GLint m_previous = 0;
};

} // namespace

extern "C" {

// The engine's calls reach the real entry point through the pointer, which starts on it.
#define KELO_WEB_ENTRY_POINT(name, type, result, parameters, arguments)                          \
    result __real_##name parameters; \
    type kelo_##name = __real_##name;                                                             \
    result __wrap_##name parameters { return kelo_##name arguments; }
KELO_WEB_ENTRY_POINTS(KELO_WEB_ENTRY_POINT)
#undef KELO_WEB_ENTRY_POINT

void glGetNamedBufferParameteriv(GLuint buffer, GLenum name, GLint* value) {
    const ReadBinding bound(buffer);
    glGetBufferParameteriv(GL_COPY_READ_BUFFER, name, value);
}

void glGetNamedBufferSubData(GLuint buffer, GLintptr offset, GLsizeiptr size, void* data) {
    const ReadBinding bound(buffer);
    glGetBufferSubData(GL_COPY_READ_BUFFER, offset, size, data);
}

void glGetVertexArrayiv(GLuint vertexArray, GLenum name, GLint* value) {
    GLint previous = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previous);
    glBindVertexArray(vertexArray);
    glGetIntegerv(name, value);
    glBindVertexArray(static_cast<GLuint>(previous));
}

void glObjectLabel(GLenum identifier, GLuint name, GLsizei, const GLchar* label) {
    if (identifier == GL_BUFFER) {
        setBufferLabel(name, label);
    }
}

void glGetObjectLabel(GLenum identifier, GLuint name, GLsizei size, GLsizei* length, GLchar* label) {
    const int written = identifier == GL_BUFFER ? bufferLabel(name, label, size) : 0;
    if (length) {
        *length = written;
    }
}

} // extern "C"
#endif
