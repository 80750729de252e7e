/*
 * Draws a fixed set of textured, tinted quads with plain OpenGL calls. The constructor links the
 * program, uploads the vertices once and records their layout in a vertex array, so that draw()
 * only has to set the projection, bind the texture and issue one call. An OpenGL context must be
 * current from construction to destruction.
 */
#include "support/StaticQuads.hpp"
#include "support/shaders.hpp"
#include <kelo/texture/Texture.hpp>

#include <cstddef>

namespace kelo::bench {
namespace {

const char* const Vertex = R"(#version 330 core
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aTint;
uniform mat4 uProj;
out vec2 vTexCoord;
flat out vec4 vTint;
void main() {
    gl_Position = uProj * vec4(aPosition, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vTint = aTint;
})";

constexpr GLsizei Floats = 8; // a vertex's

} // namespace

const char* const StaticQuads::Fragment = R"(#version 330 core
in vec2 vTexCoord;
flat in vec4 vTint;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() { fragColor = texture(uAtlas, vTexCoord) * vTint; })";

// Members are initialised in the header's order, m_program before m_projection, so the uniform
// lookup has a linked program to ask. The count is of vertices, not quads: 64 floats give 8
// vertices, which draw 2 quads.
StaticQuads::StaticQuads(const std::vector<float>& vertices)
    : m_program(linkProgram(Vertex, Fragment)),
      m_projection(glGetUniformLocation(m_program, "uProj")),
      m_count(static_cast<GLsizei>(vertices.size() / Floats)) {
    glUseProgram(m_program);
    glUniform1i(glGetUniformLocation(m_program, "uAtlas"), 0);
    glGenVertexArrays(1, &m_vertexArray);
    glBindVertexArray(m_vertexArray);
    glGenBuffers(1, &m_vertices);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertices);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)),
                 vertices.data(), GL_STATIC_DRAW);
    // The attributes are interleaved: they start at floats 0, 2 and 4, which is bytes 0, 8 and 16
    // of a 32-byte vertex.
    const GLint sizes[] = {2, 2, 4};
    const std::size_t offsets[] = {0, 2, 4};
    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        glEnableVertexAttribArray(attribute);
        glVertexAttribPointer(attribute, sizes[attribute], GL_FLOAT, GL_FALSE,
                              Floats * sizeof(float),
                              reinterpret_cast<const void*>(offsets[attribute] * sizeof(float)));
    }
}

StaticQuads::~StaticQuads() {
    glDeleteProgram(m_program);
    glDeleteBuffers(1, &m_vertices);
    glDeleteVertexArrays(1, &m_vertexArray);
}

void StaticQuads::draw(const glm::mat4& projection, const Texture& texture) const {
    glUseProgram(m_program);
    glUniformMatrix4fv(m_projection, 1, GL_FALSE, &projection[0][0]);
    texture.bind(0);
    glBindVertexArray(m_vertexArray);
    glDrawArrays(GL_QUADS, 0, m_count);
}

} // namespace kelo::bench
