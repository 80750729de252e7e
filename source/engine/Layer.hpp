#pragma once

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/LayerOptions.hpp>
#include <kelo/engine/RenderTarget.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelo {

class DrawGroup;
class Effect;
class Renderer;
class Texture;
class Window;

class GraphicEngine;
class Registered;

// No virtual destructor: held by value, never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// One stage of the engine: draw groups by key, drawn through a renderer into a framebuffer of
/// the renderer's size in pixels, or, for a layer made with options that allow it, straight into
/// the window when nothing needs its picture. It follows its renderer and groups as they move;
/// a group destroyed leaves it, and a renderer destroyed takes the layer out of its engine (a
/// layer no engine holds then draws nothing). Its groups and renderer may outlive it.
class Layer {
public:
    /// A framebuffer of the renderer's size in pixels (`Renderer::pixels`): an RGBA colour
    /// texture and a depth-stencil renderbuffer. No group; never drawn straight into the window.
    explicit Layer(const Renderer& renderer);
    /// A layer as `options` ask: a BGRA colour texture, a depth-stencil renderbuffer only when
    /// asked for, and no framebuffer until one is needed when it may draw straight into the window.
    Layer(const Renderer& renderer, const LayerOptions& options);
    /// Lets go of its renderer and groups.
    ~Layer();

    Layer(const Layer&) = delete; // its renderer and groups point back at it
    Layer& operator=(const Layer&) = delete;

    /// When the renderer follows a window: fits it to `window`'s framebuffer, and makes the
    /// layer's framebuffer, when it has one, again at that size if it changed. Nothing for a
    /// fixed-size renderer.
    void follow(const Window& window);

    /// Registers `group` under `key`, in place of any group held there.
    void push(std::size_t key, const DrawGroup& group);
    /// Forgets the group under `key`, if any.
    void remove(std::size_t key);
    /// The group under `key`, or nothing.
    std::optional<std::reference_wrapper<const DrawGroup>> get(std::size_t key) const;
    /// True while no group is registered.
    bool empty() const { return m_groups.empty(); }

    /// Begins the layer's pass (its framebuffer, made first when it has none, bound, the viewport
    /// over all of it, cleared to transparent), then draws every group in ascending key order,
    /// handing each the textures of the layers drawn before. Returns the colour texture; the pass's
    /// state stays set.
    virtual const Texture&
    draw(const Window& window,
         const std::vector<std::reference_wrapper<const Texture>>& textures) const;
    /// Draws every group in ascending key order into the pass that is under way, handing each
    /// `textures`.
    void drawStraight(const Window& window,
                      const std::vector<std::reference_wrapper<const Texture>>& textures) const;
    /// Whether the layer may draw straight into a window whose framebuffer is `size` pixels: its
    /// options allow it, it has a renderer, the renderer's pixels are the window's, and it has no
    /// effect.
    bool mayDrawStraight(const glm::ivec2& size) const;

    /// Has the engine run `effect` over the layer's picture where it lays it on the window; null
    /// for none, the plain composite.
    void setEffect(std::shared_ptr<const Effect> effect) { m_effect = std::move(effect); }
    /// The layer's effect, or null.
    const std::shared_ptr<const Effect>& effect() const { return m_effect; }

private:
    // What the layer holds tells it when it moves or goes; the engine names itself.
    friend class GraphicEngine;
    friend class Registered;

    /// `from`, which the layer holds as its renderer or a group, is now at `to`.
    void moved(const Registered& from, const Registered& to) noexcept;
    /// `held` is going: the layer lets go of every registration of it, and when it is the
    /// renderer, the engine lets go of the layer.
    void gone(const Registered& held) noexcept;
    /// Takes one registration of this layer out of `held`.
    void unlink(const Registered& held) noexcept;
    /// Makes the framebuffer, at the renderer's size, unless the layer has one.
    void keepPicture() const;

    const Renderer* m_renderer; // null once it has gone
    FrameBuffer::Format m_format = FrameBuffer::Format::RgbaDepthStencil;
    bool m_straight = false; // may draw straight into the window
    // Made again when a following renderer resizes; made at the first draw that needs it.
    mutable std::unique_ptr<FrameBuffer> m_framebuffer;
    mutable RenderTarget m_target{0, 0, 0, glm::vec4(0.0f)};
    std::map<std::size_t, const DrawGroup*> m_groups;
    std::shared_ptr<const Effect> m_effect;
    GraphicEngine* m_engine = nullptr; // the engine that holds the layer, if any
    bool m_straightNow = false;        // drawn straight in the engine's current step
};
#pragma GCC diagnostic pop

} // namespace kelo
