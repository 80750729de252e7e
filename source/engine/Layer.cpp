#include <kelo/engine/Layer.hpp>

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Renderer.hpp>

namespace kelo {

Layer::Layer(const Renderer& renderer)
    : m_renderer(renderer), m_framebuffer(static_cast<unsigned int>(renderer.dimension().x),
                                          static_cast<unsigned int>(renderer.dimension().y)),
      // Transparent, so that the composite shows the layers below wherever nothing was drawn.
      m_target(m_framebuffer.identifier(), m_framebuffer.texture().width(),
               m_framebuffer.texture().height(), glm::vec4(0.0f)) {}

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
    m_target.begin();
    for (const auto& [key, group] : m_groups) {
        m_renderer.render(window, *group, textures);
    }
    return m_framebuffer.texture();
}

} // namespace kelo
