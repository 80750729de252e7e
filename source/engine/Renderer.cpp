/*
 * Holds the view that draw groups are drawn with and passes it on to them. A renderer built from a
 * window also remembers the pixel size its view was last fitted to, and fit scales the view by the
 * ratio of the new size to that one.
 */
#include <kelo/engine/Renderer.hpp>

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/RenderTarget.hpp>

#include <kelo/platform/Window.hpp>

#include <GL/glew.h>

#include <utility>

namespace kelo {

Renderer::Renderer(float width, float height) : m_view(0.0f, 0.0f, width, height, -10.0f, 10.0f) {
    Window::RequireContext();
    RenderTarget::Blend();
}

Renderer::Renderer(const Window& window)
    : Renderer(static_cast<float>(window.framebufferSize().x),
               static_cast<float>(window.framebufferSize().y)) {
    m_pixels = window.framebufferSize();
    m_follows = true;
}

// The layers follow once the renderer is whole.
Renderer::Renderer(Renderer&& other) noexcept
    : m_view(std::move(other.m_view)), m_pixels(other.m_pixels), m_follows(other.m_follows) {
    takeOver(other);
}

Renderer& Renderer::operator=(Renderer&& other) noexcept {
    *this = static_cast<const Renderer&>(other);
    // The copy assignment above takes the view but touches no registration, so the layers are
    // handed over here, once the view they will draw through is in place.
    takeOver(other);
    return *this;
}

glm::ivec2 Renderer::pixels() const {
    return m_follows ? m_pixels : glm::ivec2(m_view.dimension());
}

void Renderer::fit(const glm::ivec2& size) const {
    if (!m_follows || size == m_pixels || size.x <= 0 || size.y <= 0) {
        return;
    }
    const glm::vec2 centre = m_view.position() + m_view.dimension() / 2.0f;
    // A view of 800 × 600 at (0, 0) over as many pixels, fitted to 1000 × 600, becomes 1000 wide
    // and starts at (-100, 0), its centre still (400, 300).
    const glm::vec2 dimension = m_view.dimension() * glm::vec2(size) / glm::vec2(m_pixels);
    m_view.setPosition(centre - dimension / 2.0f);
    m_view.setDimension(dimension);
    m_pixels = size;
}

void Renderer::render(const Window& window, const DrawGroup& group,
                      const std::vector<std::reference_wrapper<const Texture>>& textures) const {
    group.draw(window, m_view, textures);
}

void Renderer::clear() const {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Renderer::setClearColor(float red, float green, float blue, float alpha) const {
    glClearColor(red, green, blue, alpha);
}

} // namespace kelo
