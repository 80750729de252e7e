#pragma once

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <vector>

namespace kelo {
class Texture;
}

namespace kelo::bench {

/// The raw reference for a batch of textured, tinted quads: every quad placed once on the CPU,
/// in a static vertex buffer drawn with GL_QUADS in one call.
class StaticQuads {
public:
    /// The fragment stage it draws with: the texture at `vTexCoord` times the flat `vTint`, the
    /// texture on unit 0 as `uAtlas`; for other references of the same quads.
    static const char* const Fragment;

    /// Uploads `vertices`: four a quad, each x, y, u, v and the tint's r, g, b, a.
    explicit StaticQuads(const std::vector<float>& vertices);
    ~StaticQuads();

    StaticQuads(const StaticQuads&) = delete; // one owner per GL name
    StaticQuads& operator=(const StaticQuads&) = delete;

    /// Draws every quad through `projection`, sampling `texture`.
    void draw(const glm::mat4& projection, const Texture& texture) const;

private:
    GLuint m_vertexArray = 0;
    GLuint m_vertices = 0;
    GLuint m_program = 0;
    GLint m_projection = -1;
    GLsizei m_count = 0;
};

} // namespace kelo::bench
