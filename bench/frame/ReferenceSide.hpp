#pragma once

#include "frame/Scene.hpp"
#include "frame/Side.hpp"

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <vector>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The yardstick: the scene drawn with raw OpenGL in the engine's architecture, as fast as this
/// machine allows. Every image is an instance of one static buffer uploaded once, the pictures
/// are one texture array, and a frame is one instanced draw into an off-screen layer followed by
/// one full-window composite, or one draw straight into the window. A scene's effect runs its
/// passes over the layer in place of the composite. Its batched mode draws the way
/// the engine's design asks instead, so that what the design costs and what the engine adds to it
/// can be told apart.
class ReferenceSide : public Side {
public:
    /// What may vary between reference runs, to measure what each choice costs.
    struct Options {
        GLenum primitive = GL_QUADS; ///< GL_QUADS or GL_TRIANGLE_STRIP
        bool depthStencil = true;    ///< the layer's depth-stencil attachment, as the engine has
        bool bgra = false; ///< the layer's colour allocated from BGRA bytes, not RGBA ones
        /// The engine's image shaders, one 2D texture per picture, and for each run of at most
        /// 124 images and 8 textures the engine's uniform uploads and instanced draw; the batches
        /// are gathered once, not every frame.
        bool batched = false;
        /// With `batched`: a fragment stage that indexes the sampler array by the instance's
        /// slot instead of naming each unit by a constant. GLSL leaves such an index undefined
        /// when it is not the same across a draw; this driver runs it, which prices the switch.
        bool indexedSamplers = false;
        /// The scene's moving images moved every frame, and the whole instance buffer uploaded
        /// again, as a renderer that keeps nothing on the GPU between frames does.
        bool moving = false;
        /// Off-screen into a layer then composited; without, straight into the window.
        bool layer = true;
        /// One static vertex buffer of quads placed once, four vertices an image, instead of
        /// instances of one quad; with GL_QUADS, and neither `batched` nor `moving`.
        bool vertexArray = false;
    };

    /// Uploads everything the frames need; the window must be open at the scene's size.
    ReferenceSide(Window& window, const Scene& scene, Options options);
    ~ReferenceSide() override;

    ReferenceSide(const ReferenceSide&) = delete; // one owner per GL name
    ReferenceSide& operator=(const ReferenceSide&) = delete;

    void frame() override;

private:
    /// One draw call of the batched mode: its textures, in unit order, and its run of images.
    struct Batch {
        std::vector<GLuint> textures;
        std::size_t first = 0;
        GLsizei count = 0;
    };

    /// The instance buffer; `keep` holds on to its data, for a scene that moves.
    void buildInstances(const Scene& scene, bool keep);
    /// The vertex buffer of placed quads.
    void buildQuads(const Scene& scene);
    /// The pictures as one texture array on unit 0.
    void buildPictureArray(const Scene& scene);
    /// The programs of the scene's effect, and its two ping-pong targets.
    void buildEffect(const Scene& scene);
    /// Runs the effect's passes over the layer, the last into the window.
    void drawEffect() const;
    void move();
    void buildBatches(const Scene& scene, bool indexedSamplers);
    void drawBatches() const;

    Window& m_window;
    GLenum m_primitive = GL_QUADS;
    bool m_batched = false;
    bool m_layered = true;
    bool m_placedQuads = false;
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

    // The effect's passes and targets, when the scene has one.
    std::vector<GLuint> m_passes;
    std::array<GLuint, 2> m_targets{};
    std::array<GLuint, 2> m_targetTextures{};

    // The moving mode's instance data, and which of it moves.
    std::vector<float> m_instanceData;
    std::vector<std::size_t> m_moving;
    std::vector<float> m_movingX;
    int m_frame = 0;

    // The batched mode's own objects and uniforms.
    std::vector<GLuint> m_textures;
    std::vector<Batch> m_batches;
    std::vector<glm::mat4> m_models;
    std::vector<GLint> m_slots;
    glm::mat4 m_projection{1.0f};
    glm::mat4 m_view{1.0f};
    GLint m_projectionAt = -1;
    GLint m_viewAt = -1;
    GLint m_samplerAt = -1;
    GLint m_modelAt = -1;
    GLint m_slotAt = -1;
};

} // namespace kelo::bench
