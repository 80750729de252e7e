#include <kelo/engine/GraphicEngine.hpp>

#include <kelo/platform/Window.hpp>

#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace kelo {
namespace {

// The composite names its layers through a sampler array of this size.
constexpr std::size_t MaxLayers = 32;

constexpr glm::vec4 Sky(135.0f / 255.0f, 170.0f / 255.0f, 1.0f, 1.0f);

#ifdef __EMSCRIPTEN__
/// Unbinds the 2D textures of the units a program of the engine may sample, the composite's
/// one a layer being the most. WebGL refuses a draw into a framebuffer whose picture is bound on
/// any unit the program samples, read or not: the layers' pictures go before the layers draw.
void releaseUnits() {
    for (std::size_t unit = 0; unit < MaxLayers; ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}
#endif

} // namespace

GraphicEngine::GraphicEngine(Window& window)
    : GraphicEngine(window, static_cast<float>(window.width()),
                    static_cast<float>(window.height())) {}

GraphicEngine::GraphicEngine(Window& window, float width, float height)
    : m_renderer(width, height), m_window(&window),
      m_screen(0, window.framebufferSize().x, window.framebufferSize().y, Sky) {
    // The window's viewport and clear colour are OpenGL's from here on, before any step; the
    // steps themselves rely on neither.
    glViewport(0, 0, m_screen.width(), m_screen.height());
    m_renderer.setClearColor(Sky.r, Sky.g, Sky.b, Sky.a);
    m_textures.reserve(MaxLayers);
    m_run.reserve(MaxLayers);
    m_below.reserve(MaxLayers);
}

GraphicEngine::GraphicEngine(GraphicEngine&& other) noexcept
    : m_layers(std::move(other.m_layers)), m_renderer(std::move(other.m_renderer)),
      m_compositing(std::move(other.m_compositing)),
      m_window(std::exchange(other.m_window, nullptr)), m_screen(other.m_screen),
      m_textures(std::move(other.m_textures)), m_run(std::move(other.m_run)),
      m_below(std::move(other.m_below)) {
    adopt();
}

GraphicEngine& GraphicEngine::operator=(GraphicEngine&& other) noexcept {
    if (&other != this) {
        m_layers = std::move(other.m_layers);
        m_renderer = std::move(other.m_renderer);
        m_compositing = std::move(other.m_compositing);
        m_window = std::exchange(other.m_window, nullptr);
        m_screen = other.m_screen;
        m_textures = std::move(other.m_textures);
        m_run = std::move(other.m_run);
        m_below = std::move(other.m_below);
        adopt();
    }
    return *this;
}

void GraphicEngine::push(std::size_t key, const Renderer& renderer) {
    checkRoom(key);
    // The new layer exists before the old one goes.
    place(key, std::make_unique<Layer>(renderer));
}

void GraphicEngine::push(std::size_t key, const Renderer& renderer, const LayerOptions& options) {
    checkRoom(key);
    place(key, std::make_unique<Layer>(renderer, options));
}

void GraphicEngine::checkRoom(std::size_t key) const {
    if (m_layers.size() == MaxLayers && !m_layers.contains(key)) {
        throw std::length_error("no room for layer " + std::to_string(key) + ": the engine holds " +
                                std::to_string(MaxLayers) + " layers already");
    }
}

void GraphicEngine::place(std::size_t key, std::unique_ptr<Layer> layer) {
    layer->m_engine = this;
    m_layers[key] = std::move(layer);
}

void GraphicEngine::push(std::size_t key, std::size_t groupKey, const DrawGroup& group) {
    const auto found = m_layers.find(key);
    if (found == m_layers.end()) {
        throw std::out_of_range("no layer under key " + std::to_string(key));
    }
    found->second->push(groupKey, group);
}

void GraphicEngine::remove(std::size_t key) {
    m_layers.erase(key);
}

void GraphicEngine::remove(std::size_t key, std::size_t groupKey) {
    const auto found = m_layers.find(key);
    if (found != m_layers.end()) {
        found->second->remove(groupKey);
    }
}

std::optional<std::reference_wrapper<const Layer>> GraphicEngine::get(std::size_t key) const {
    const auto found = m_layers.find(key);
    if (found == m_layers.end()) {
        return std::nullopt;
    }
    return *found->second;
}

std::optional<std::reference_wrapper<const DrawGroup>>
GraphicEngine::get(std::size_t key, std::size_t groupKey) const {
    const auto found = m_layers.find(key);
    if (found == m_layers.end()) {
        return std::nullopt;
    }
    return found->second->get(groupKey);
}

void GraphicEngine::setEffect(std::size_t key, std::shared_ptr<const Effect> effect) {
    const auto found = m_layers.find(key);
    if (found == m_layers.end()) {
        throw std::out_of_range("no layer under key " + std::to_string(key));
    }
    found->second->setEffect(std::move(effect));
}

void GraphicEngine::setClearColor(float red, float green, float blue, float alpha) {
    m_screen =
        RenderTarget(0, m_screen.width(), m_screen.height(), glm::vec4(red, green, blue, alpha));
}

void GraphicEngine::step() {
    if (m_window == nullptr || !m_window->isOpen()) {
        return;
    }
    m_window->makeCurrent();
    // Every pass covers the framebuffer's current size, which differs from the window's own
    // size on a high-DPI screen.
    const glm::ivec2 size = m_window->framebufferSize();
    if (size != glm::ivec2(m_screen.width(), m_screen.height())) {
        m_screen = RenderTarget(0, size.x, size.y, m_screen.clearColour());
    }
    m_textures.clear();
#ifdef __EMSCRIPTEN__
    releaseUnits();
#endif
    // From the top down: the layers below an effect keep their pictures, which it reads.
    bool read = false;
    for (auto entry = m_layers.rbegin(); entry != m_layers.rend(); ++entry) {
        Layer& layer = *entry->second;
        layer.follow(*m_window);
        layer.m_straightNow = !read && layer.mayDrawStraight(size);
        read = read || (layer.effect() && !layer.empty());
    }
    for (const auto& [key, layer] : m_layers) {
        if (layer->empty() || layer->m_straightNow) {
            continue;
        }
        m_textures.push_back(layer->draw(*m_window, m_textures));
    }

    m_screen.begin();
    // Off-screen layers next to one another are laid in one composite; a straight layer, or one
    // with an effect, draws between the runs below and above it.
    std::size_t drawn = 0; // textures laid so far
    for (const auto& [key, layer] : m_layers) {
        if (layer->empty()) {
            continue;
        }
        if (layer->m_straightNow) {
            composite();
            m_below.assign(m_textures.begin(),
                           m_textures.begin() + static_cast<std::ptrdiff_t>(drawn));
            layer->drawStraight(*m_window, m_below);
        } else if (layer->effect()) {
            // Its passes but the last run here, so that an effect two layers share serves both.
            composite();
            const Effect& effect = *layer->effect();
            const std::span below(m_textures.data(), drawn);
            effect.prepare(m_textures[drawn], below);
            m_screen.resume();
            effect.finish(m_textures[drawn], below);
            ++drawn;
        } else {
            m_run.push_back(m_textures[drawn++]);
        }
    }
    composite();
    m_window->swapBuffers();
}

void GraphicEngine::composite() {
    if (!m_run.empty()) {
        m_renderer.render(*m_window, m_compositing, m_run);
        m_run.clear();
    }
}

void GraphicEngine::drop(const Layer& layer) noexcept {
    std::erase_if(m_layers, [&](const auto& entry) { return entry.second.get() == &layer; });
}

void GraphicEngine::adopt() noexcept {
    for (const auto& [key, layer] : m_layers) {
        layer->m_engine = this;
    }
}

} // namespace kelo
