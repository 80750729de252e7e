/*
 * Reads one pending OpenGL error and either throws it or writes it out with the given source
 * location. `what` maps the code to string literals, so it allocates nothing and can keep its
 * noexcept promise.
 */
#include <kelo/platform/opengl_error.hpp>

#include <GL/glew.h>

namespace kelo::error {

// glGetError also clears the flag it returns, so building this object uses the error up.
opengl_error::opengl_error() : m_code(glGetError()) {}

opengl_error::opengl_error(unsigned int code) : m_code(code) {}

const char* opengl_error::what() const noexcept {
    switch (m_code) {
    case GL_NO_ERROR:
        return "GL NO ERROR";
    case GL_INVALID_ENUM:
        return "GL INVALIDE ENUM";
    case GL_INVALID_VALUE:
        return "GL INVALID VALUE";
    case GL_INVALID_OPERATION:
        return "GL INVALID OPERATION";
    case GL_STACK_OVERFLOW:
        return "GL STACK OVERFLOW";
    case GL_STACK_UNDERFLOW:
        return "GL STACK UNDERFLOW";
    case GL_OUT_OF_MEMORY:
        return "GL OUT OF MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "GL INVALID FRAMEBUFFER OPERATION";
    case GL_CONTEXT_LOST:
        return "GL CONTEXT LOST";
    default:
        return "UNKNOWN GL ERROR";
    }
}

void opengl_error::check(bool raise, std::ostream& out, const std::source_location& location) {
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) {
        return;
    }
    // Takes the code already read: the default constructor would call glGetError again and get a
    // different one.
    const opengl_error error(code);
    if (raise) {
        throw error;
    }
    out << location.file_name() << "(" << location.line() << " : " << location.column()
        << ") : " << error.what() << std::endl;
}

} // namespace kelo::error
