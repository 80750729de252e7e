/*
 * Builds shader programs from source text and reads whole text files, turning failures into
 * exceptions. linkProgram() compiles both stages, links them and releases the shaders, leaving the
 * caller to delete the program it returns.
 */
#include "support/shaders.hpp"

#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelo::bench {
namespace {

GLuint compile(GLenum stage, const char* text) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        std::array<char, 1024> log{};
        // The length passed includes the terminator, so a longer log is cut to 1023 characters and
        // still ends in a null.
        glGetShaderInfoLog(shader, log.size(), nullptr, log.data());
        glDeleteShader(shader);
        throw std::runtime_error(std::string("reference shader does not compile: ") + log.data());
    }
    return shader;
}

} // namespace

std::string fileText(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot read " + path.string() + "; run from the project root");
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

GLuint linkProgram(const char* vertex, const char* fragment) {
    const GLuint program = glCreateProgram();
    // Braced initialisers run in order, so a vertex stage that does not compile throws before the
    // fragment stage is tried.
    const GLuint stages[] = {compile(GL_VERTEX_SHADER, vertex),
                             compile(GL_FRAGMENT_SHADER, fragment)};
    for (const GLuint stage : stages) {
        glAttachShader(program, stage);
    }
    glLinkProgram(program);
    // The program keeps its linked code without the shaders. Releasing them before the status
    // check covers both outcomes, and detaching lets the deletion take effect at once.
    for (const GLuint stage : stages) {
        glDetachShader(program, stage);
        glDeleteShader(stage);
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        throw std::runtime_error("reference program does not link");
    }
    return program;
}

} // namespace kelo::bench
