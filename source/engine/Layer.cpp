#include <kelo/engine/Layer.hpp>

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Renderer.hpp>

namespace kelo {

Layer::Layer(const Renderer& renderer)
    : m_renderer(renderer), m_width(static_cast<GLsizei>(renderer.dimension().x)),
      m_height(static_cast<GLsizei>(renderer.dimension().y)),
      m_framebuffer(static_cast<unsigned int>(m_width), static_cast<unsigned int>(m_height)) {}

void Layer::push(std::size_t key, const DrawGroup& group) {
    m_groups[key] = &group;
}

void Layer::remove(std::size_t key) {
    m_groups.erase(key);
}

std::optional<std::reference_wrapper<const DrawGroup>> Layer::get(std::size_t key) const {
    const auto found = m_groups.find(key);
    if (found == m_groups.end()) {
        return std::nullopt;
    }
    return *found->second;
}

const Texture&
Layer::draw(const Window& window,
            const std::vector<std::reference_wrapper<const Texture>>& textures) const {
    m_framebuffer.bind();
    glViewport(0, 0, m_width, m_height);
    // Cleared without touching the clear colour, which belongs to the window.
    constexpr GLfloat transparent[] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, transparent);
    for (const auto& [key, group] : m_groups) {
        m_renderer.render(window, *group, textures);
    }
    return m_framebuffer.texture();
}

} // namespace kelo
