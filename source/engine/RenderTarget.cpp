/*
 * Sets the OpenGL state a pass draws with. begin also clears, so only resume can return to a
 * half-drawn pass without wiping it.
 */
#include <kelo/engine/RenderTarget.hpp>

#include <glm/gtc/type_ptr.hpp>

namespace kelo {

RenderTarget::RenderTarget(GLuint framebuffer, GLsizei width, GLsizei height,
                           const glm::vec4& clearColour)
    : m_framebuffer(framebuffer), m_width(width), m_height(height), m_clearColour(clearColour) {}

void RenderTarget::begin() const {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
    // Cleared by value: the clear colour that glClearColor holds belongs to Renderer::clear.
    glClearBufferfv(GL_COLOR, 0, glm::value_ptr(m_clearColour));
    Blend();
}

void RenderTarget::resume() const {
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
    glViewport(0, 0, m_width, m_height);
    Blend();
}

void RenderTarget::Blend() {
    // Half-opaque white on an empty layer leaves alpha 0.5 × 1 = 0.5; the colour's source factor
    // would leave 0.25.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
}

} // namespace kelo
