/*
 * Draws groups through a renderer, into the layer's own framebuffer or into the pass under way,
 * and keeps the links between the layer and what it draws. The layer holds the addresses of its
 * renderer and groups, and each of those lists the layer in its `m_layers`, once per registration.
 * Both sides must change together: the constructors and `push` add a registration, `unlink` takes
 * one out, and `moved` and `gone` answer changes at the other end. `follow` settles the
 * framebuffer's size before `draw` uses it.
 */
#include <kelo/engine/Layer.hpp>

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Effect.hpp>
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Window.hpp>

#include <algorithm>

namespace kelo {

namespace {

std::unique_ptr<FrameBuffer> framebuffer(const glm::ivec2& size, FrameBuffer::Format format) {
    return std::make_unique<FrameBuffer>(static_cast<unsigned int>(size.x),
                                         static_cast<unsigned int>(size.y), format);
}

// Transparent, so that the composite shows the layers below wherever nothing was drawn.
RenderTarget target(const FrameBuffer& framebuffer) {
    return {framebuffer.identifier(), framebuffer.texture().width(), framebuffer.texture().height(),
            glm::vec4(0.0f)};
}

} // namespace

Layer::Layer(const Renderer& renderer)
    : m_renderer(&renderer), m_framebuffer(framebuffer(renderer.pixels(), m_format)),
      m_target(target(*m_framebuffer)) {
    // Last, so that nothing can throw once the renderer points back here.
    static_cast<const Registered&>(renderer).m_layers.push_back(this);
}

Layer::Layer(const Renderer& renderer, const LayerOptions& options)
    : m_renderer(&renderer), m_format(options.depthStencil ? FrameBuffer::Format::BgraDepthStencil
                                                           : FrameBuffer::Format::Bgra),
      m_straight(options.direct) {
    if (!m_straight) {
        keepPicture();
    }
    // Last here too: if `keepPicture` throws, the destructor does not run, and an address already
    // registered would dangle in the renderer.
    static_cast<const Registered&>(renderer).m_layers.push_back(this);
}

Layer::~Layer() {
    if (m_renderer != nullptr) {
        unlink(*m_renderer);
    }
    // A group held under two keys lists this layer twice; each turn takes out one of the two.
    for (const auto& [key, group] : m_groups) {
        unlink(*group);
    }
}

void Layer::follow(const Window& window) {
    if (m_renderer == nullptr) {
        return;
    }
    m_renderer->fit(window.framebufferSize());
    const glm::ivec2 size = m_renderer->pixels();
    // A layer without a framebuffer is left so, since `keepPicture` will read the renderer's size
    // when one is needed. Replacing the framebuffer ends the texture that an earlier `draw`
    // returned, and `m_target` must be rebuilt because it copies the framebuffer's name and size.
    if (m_framebuffer && m_renderer->follows() &&
        size != glm::ivec2(m_target.width(), m_target.height())) {
        m_framebuffer = framebuffer(size, m_format);
        m_target = target(*m_framebuffer);
    }
}

void Layer::keepPicture() const {
    if (!m_framebuffer) {
        // A layer whose renderer has gone draws nothing: any size holds that.
        m_framebuffer = framebuffer(m_renderer ? m_renderer->pixels() : glm::ivec2(1), m_format);
        m_target = target(*m_framebuffer);
    }
}

void Layer::push(std::size_t key, const DrawGroup& group) {
    // What can throw comes first: room for the group's new registration, then the entry.
    std::vector<Layer*>& layers = static_cast<const Registered&>(group).m_layers;
    layers.reserve(layers.size() + 1);
    const DrawGroup*& held = m_groups[key];
    // Null means the key is new. Pushing the same group again under its key takes one registration
    // out and puts one back, within the room reserved above.
    if (held != nullptr) {
        unlink(*held);
    }
    held = &group;
    layers.push_back(this);
}

void Layer::remove(std::size_t key) {
    const auto found = m_groups.find(key);
    if (found != m_groups.end()) {
        unlink(*found->second);
        m_groups.erase(found);
    }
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
    // Until this has run, `m_target` may still name framebuffer 0, which in OpenGL is the window's
    // own.
    keepPicture();
    m_target.begin();
    drawStraight(window, textures);
    return m_framebuffer->texture();
}

void Layer::drawStraight(const Window& window,
                         const std::vector<std::reference_wrapper<const Texture>>& textures) const {
    if (m_renderer != nullptr) {
        for (const auto& [key, group] : m_groups) {
            m_renderer->render(window, *group, textures);
        }
    }
}

bool Layer::mayDrawStraight(const glm::ivec2& size) const {
    return m_straight && !m_effect && m_renderer != nullptr && m_renderer->pixels() == size;
}

void Layer::moved(const Registered& from, const Registered& to) noexcept {
    // Compared as `Registered` addresses, the type both parameters have. A group may sit under
    // several keys, so the loop below does not stop at the first match.
    if (m_renderer != nullptr && static_cast<const Registered*>(m_renderer) == &from) {
        m_renderer = &static_cast<const Renderer&>(to);
        return;
    }
    for (auto& [key, group] : m_groups) {
        if (static_cast<const Registered*>(group) == &from) {
            group = &static_cast<const DrawGroup&>(to);
        }
    }
}

void Layer::gone(const Registered& held) noexcept {
    if (m_renderer != nullptr && static_cast<const Registered*>(m_renderer) == &held) {
        // Unlinked and set to null before the engine is told, so that the destructor does not
        // unlink the renderer a second time.
        unlink(held);
        m_renderer = nullptr;
        if (m_engine != nullptr) {
            m_engine->drop(*this); // destroys this layer
        }
        return;
    }
    std::erase_if(m_groups, [&](const auto& entry) {
        if (static_cast<const Registered*>(entry.second) != &held) {
            return false;
        }
        unlink(held);
        return true;
    });
}

// `held` must list this layer: `erase` may not be given the end iterator that a failed `find`
// returns.
void Layer::unlink(const Registered& held) noexcept {
    std::vector<Layer*>& layers = held.m_layers;
    layers.erase(std::find(layers.begin(), layers.end(), this));
}

} // namespace kelo
