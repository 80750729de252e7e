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
EM_JS(void, setBufferLabel, (GLuint name, const char* label),
      { GL.buffers[name].keloLabel = UTF8ToString(label); });
EM_JS(int, bufferLabel, (GLuint name, char* label, int size),
      { return stringToUTF8(GL.buffers[name].keloLabel || "", label, size); });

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

// The engine's calls reach the real entry points through the pointers, which start on them.
void __real_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage);
void __real_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data);
void __real_glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances);
void __real_glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                    GLsizei instances);
PFNGLBUFFERDATAPROC kelo_glBufferData = __real_glBufferData;
PFNGLBUFFERSUBDATAPROC kelo_glBufferSubData = __real_glBufferSubData;
PFNGLDRAWARRAYSINSTANCEDPROC kelo_glDrawArraysInstanced = __real_glDrawArraysInstanced;
PFNGLDRAWELEMENTSINSTANCEDPROC kelo_glDrawElementsInstanced = __real_glDrawElementsInstanced;

void __wrap_glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    kelo_glBufferData(target, size, data, usage);
}
void __wrap_glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
    kelo_glBufferSubData(target, offset, size, data);
}
void __wrap_glDrawArraysInstanced(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    kelo_glDrawArraysInstanced(mode, first, count, instances);
}
void __wrap_glDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                    GLsizei instances) {
    kelo_glDrawElementsInstanced(mode, count, type, indices, instances);
}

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

void glGetObjectLabel(GLenum identifier, GLuint name, GLsizei size, GLsizei* length,
                      GLchar* label) {
    const int written = identifier == GL_BUFFER ? bufferLabel(name, label, size) : 0;
    if (length) {
        *length = written;
    }
}

} // extern "C"
#endif
