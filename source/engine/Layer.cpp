#include <kelo/engine/Layer.hpp>

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Window.hpp>

namespace kelo {

namespace {

std::unique_ptr<FrameBuffer> framebuffer(const glm::ivec2& size) {
    return std::make_unique<FrameBuffer>(static_cast<unsigned int>(size.x),
                                         static_cast<unsigned int>(size.y));
}

// Transparent, so that the composite shows the layers below wherever nothing was drawn.
RenderTarget target(const FrameBuffer& framebuffer) {
    return {framebuffer.identifier(), framebuffer.texture().width(), framebuffer.texture().height(),
            glm::vec4(0.0f)};
}

} // namespace

Layer::Layer(const Renderer& renderer)
    : m_renderer(renderer), m_framebuffer(framebuffer(renderer.pixels())),
      m_target(target(*m_framebuffer)) {}

void Layer::follow(const Window& window) {
    m_renderer.fit(window.framebufferSize());
    const glm::ivec2 size = m_renderer.pixels();
    if (m_renderer.follows() && size != glm::ivec2(m_target.width(), m_target.height())) {
        m_framebuffer = framebuffer(size);
        m_target = target(*m_framebuffer);
    }
}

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
    return m_framebuffer->texture();
}

} // namespace kelo
