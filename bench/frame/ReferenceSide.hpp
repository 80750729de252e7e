#pragma once

#include "frame/Scene.hpp"
#include "frame/Side.hpp"

#include <GL/glew.h>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The yardstick: the scene drawn with raw OpenGL in the engine's architecture, as fast as this
/// machine allows. Every image is an instance of one static buffer uploaded once, the pictures
/// are one texture array, and a frame is one instanced draw into an off-screen layer followed by
/// one full-window composite.
class ReferenceSide : public Side {
public:
    /// What may vary between reference runs, to measure what each choice costs.
    struct Options {
        GLenum primitive = GL_QUADS; ///< GL_QUADS or GL_TRIANGLE_STRIP
        bool depthStencil = true;    ///< the layer's depth-stencil attachment, as the engine has
    };

    /// Uploads everything the frames need; the window must be open at the scene's size.
    ReferenceSide(Window& window, const Scene& scene, Options options);
    ~ReferenceSide() override;

    ReferenceSide(const ReferenceSide&) = delete; // one owner per GL name
    ReferenceSide& operator=(const ReferenceSide&) = delete;

    void frame() override;

private:
    Window& m_window;
    GLenum m_primitive = GL_QUADS;
    GLsizei m_count = 0;
    GLuint m_imageProgram = 0;
    GLuint m_compositeProgram = 0;
    GLuint m_vertexArray = 0;
    GLuint m_corners = 0;
    GLuint m_instances = 0;
    GLuint m_pictures = 0;
    GLuint m_layer = 0;
    GLuint m_layerTexture = 0;
    GLuint m_depthStencil = 0;
};

} // namespace kelo::bench
