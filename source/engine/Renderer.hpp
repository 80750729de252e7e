#pragma once

#include <kelo/engine/Registered.hpp>
#include <kelo/scene/View.hpp>

#include <glm/glm.hpp>

#include <functional>
#include <vector>

namespace kelo {

class DrawGroup;
class Texture;
class Window;

/// Hands draw groups the camera they draw with: a 2D view, of a fixed size or following a
/// window's. Constructing one switches on the engine's blending, which every pass also sets for
/// itself. The layers made on a renderer follow it: destroying it takes them out of their
/// engines, moving it has them draw through it at its new address, and a copy has no layer.
class Renderer : public Registered {
public:
    /// A view of `width` × `height` from (0, 0), depth −10 to 10. Switches on the blending of
    /// `RenderTarget::Blend`: colour by source alpha, and alpha so that what is drawn into a
    /// transparent layer leaves its coverage in the layer's alpha.
    Renderer(float width, float height);
    /// A renderer that follows `window`: its view starts over the window's framebuffer from
    /// (0, 0), one world unit per pixel, and the engine fits it to every new framebuffer size
    /// (`fit`) and remakes the layer drawn through it at that size.
    explicit Renderer(const Window& window);
    /// Virtual, so that a derived renderer can be deleted through a pointer to this class.
    virtual ~Renderer() = default;

    /// The same view, in no layer.
    Renderer(const Renderer& other) = default;
    /// Takes `other`'s view and stays in its own layers.
    Renderer& operator=(const Renderer& other) = default;
    /// Takes `other`'s view and its place in the layers made on it.
    Renderer(Renderer&& other) noexcept;
    /// Takes `other`'s view and its place in the layers made on it; the layers made on this one
    /// leave their engines first.
    Renderer& operator=(Renderer&& other) noexcept;

    /// Has `group` draw with this renderer's view and the given texture list; nothing else.
    virtual void render(const Window& window, const DrawGroup& group,
                        const std::vector<std::reference_wrapper<const Texture>>& textures) const;

    /// Clears the colour and depth of whatever framebuffer is bound.
    void clear() const;
    /// The colour a later `clear` uses.
    void setClearColor(float red, float green, float blue, float alpha) const;

    /// The size of the view, in world units.
    glm::vec2 dimension() const { return m_view.dimension(); }
    /// The view the groups draw with; move it to pan. A layer of a fixed-size renderer keeps the
    /// framebuffer size it took from the renderer when it was made, so resizing the view scales
    /// the picture instead.
    View& view() { return m_view; }
    const View& view() const { return m_view; }

    /// Whether the renderer follows a window's size.
    bool follows() const { return m_follows; }
    /// The size in pixels of the layers drawn through it: the window's framebuffer it was last
    /// fitted to when it follows one, its dimension truncated otherwise.
    glm::ivec2 pixels() const;
    /// For a renderer that follows a window: fits the view to a framebuffer of `size` pixels. The
    /// view keeps its centre and its world units per pixel, so it shows more or less of the world.
    /// Nothing for a fixed-size renderer, the size it has, or an empty size (a minimised window).
    void fit(const glm::ivec2& size) const;

private:
    // The engine holds its renderers const; a following one's view still changes with the
    // window it follows.
    mutable View m_view;
    mutable glm::ivec2 m_pixels{0};
    bool m_follows = false;
};

} // namespace kelo
