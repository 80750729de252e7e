#pragma once

#include <GL/glew.h>

#include <glm/glm.hpp>

namespace kelo {

/// Where a pass draws: a framebuffer, the size of its viewport and the colour it starts from.
/// Every pass of the engine, into a layer or onto the window, begins here, so that no pass leans
/// on state that an earlier one left behind.
class RenderTarget {
public:
    /// The framebuffer named `framebuffer` (0 for the window's), `width` × `height` pixels,
    /// cleared to `clearColour` at the start of each pass.
    RenderTarget(GLuint framebuffer, GLsizei width, GLsizei height, const glm::vec4& clearColour);

    /// Binds the framebuffer, sets the viewport over all of it, clears its colour to the clear
    /// colour and switches on the blending (`Blend`); all of it stays set for the pass's draws.
    /// Depth is left alone: nothing the engine draws tests it.
    void begin() const;

    /// Binds the framebuffer again with its viewport and the blending, without clearing: for a
    /// pass that drew elsewhere in the middle of this one.
    void resume() const;

    GLsizei width() const { return m_width; }
    GLsizei height() const { return m_height; }
    const glm::vec4& clearColour() const { return m_clearColour; }

    /// Blends colour by source alpha over one minus source alpha, and alpha by one over one minus
    /// source alpha, so that what is drawn into a transparent layer leaves its coverage in the
    /// layer's alpha.
    static void Blend();

private:
    GLuint m_framebuffer = 0;
    GLsizei m_width = 0;
    GLsizei m_height = 0;
    glm::vec4 m_clearColour{0.0f};
};

} // namespace kelo
