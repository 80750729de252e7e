/*
 * Reads OpenGL state back through glGet* and glIs* calls so that tests can check it. The queries
 * act on the context current at the call and, where they take no object, on whatever is bound
 * there. Those returning a single value start it at zero, which is what comes back if OpenGL
 * rejects the query and writes nothing. textureParameter leaves its texture bound, while
 * boundTexture puts the active unit back.
 */
#include "support/GlQueries.hpp"

#include <utility>

namespace kelo::test {

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLuint binding(GLenum name) {
    return static_cast<GLuint>(integer(name));
}

std::array<GLint, 4> viewport() {
    std::array<GLint, 4> box{};
    glGetIntegerv(GL_VIEWPORT, box.data());
    return box;
}

GLuint boundTexture(unsigned int unit) {
    // GL_TEXTURE_BINDING_2D answers for the active unit alone, so the unit is switched for the
    // query and then restored.
    const GLint active = integer(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    const GLuint name = binding(GL_TEXTURE_BINDING_2D);
    glActiveTexture(static_cast<GLenum>(active));
    return name;
}

GLint attachment(GLenum point, GLenum name) {
    GLint value = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, name, &value);
    return value;
}

GLint textureParameter(const Texture& texture, GLenum name) {
    GLint value = 0;
    texture.bind();
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint renderbufferParameter(GLenum name) {
    GLint value = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, name, &value);
    return value;
}

GLint attribute(GLuint index, GLenum property) {
    GLint value = 0;
    glGetVertexAttribiv(index, property, &value);
    return value;
}

std::uintptr_t attributeOffset(GLuint index) {
    void* pointer = nullptr;
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    return reinterpret_cast<std::uintptr_t>(pointer);
}

std::map<std::string, std::set<GLuint>> liveNames() {
    using Is = GLboolean (*)(GLuint);
    const std::pair<std::string, Is> kinds[] = {
        {"texture", [](GLuint name) { return glIsTexture(name); }},
        {"buffer", [](GLuint name) { return glIsBuffer(name); }},
        {"vertex array", [](GLuint name) { return glIsVertexArray(name); }},
        {"framebuffer", [](GLuint name) { return glIsFramebuffer(name); }},
        {"renderbuffer", [](GLuint name) { return glIsRenderbuffer(name); }},
        {"shader", [](GLuint name) { return glIsShader(name); }},
        {"program", [](GLuint name) { return glIsProgram(name); }},
    };
    std::map<std::string, std::set<GLuint>> live;
    for (const auto& [kind, is] : kinds) {
        // Indexing makes the entry even when no object of the kind lives, so two results have the
        // same keys and compare directly.
        std::set<GLuint>& names = live[kind];
        for (GLuint name = 1; name < ScannedNames; ++name) {
            if (is(name) == GL_TRUE) {
                names.insert(name);
            }
        }
    }
    return live;
}

int liveShaders() {
    const GLuint fresh = glCreateShader(GL_VERTEX_SHADER);
    int live = 0;
    // Shaders and programs share one set of names, so a name below can be a program's, for which
    // glIsShader is false: with shaders 1 and 2, program 3 and fresh 4, the count is 2.
    for (GLuint name = 1; name < fresh; ++name) {
        live += glIsShader(name) ? 1 : 0;
    }
    glDeleteShader(fresh);
    return live;
}

} // namespace kelo::test
