#include <kelo/engine/Renderer.hpp>

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/RenderTarget.hpp>

#include <GL/glew.h>
#include <kelo/platform/Window.hpp>

namespace kelo {

Renderer::Renderer(float width, float height) : m_view(0.0f, 0.0f, width, height, -10.0f, 10.0f) {
    Window::RequireContext();
    RenderTarget::Blend();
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
