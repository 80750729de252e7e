#pragma once

#include <kelo/scene/View.hpp>

#include <glm/glm.hpp>

#include <functional>
#include <vector>

namespace kelo {

class DrawGroup;
class Texture;
class Window;

/// Hands draw groups the camera they draw with: a 2D view of a fixed size. Constructing one
/// switches on the engine's blending, which every pass also sets for itself.
class Renderer {
public:
    /// A view of `width` × `height` from (0, 0), depth −10 to 10. Switches on the blending of
    /// `RenderTarget::Blend`: colour by source alpha, and alpha so that what is drawn into a
    /// transparent layer leaves its coverage in the layer's alpha.
    Renderer(float width, float height);
    /// Virtual, so that a derived renderer can be deleted through a pointer to this class.
    virtual ~Renderer() = default;

    /// Has `group` draw with this renderer's view and the given texture list; nothing else.
    virtual void render(const Window& window, const DrawGroup& group,
                        const std::vector<std::reference_wrapper<const Texture>>& textures) const;

    /// Clears the colour and depth of whatever framebuffer is bound.
    void clear() const;
    /// The colour a later `clear` uses.
    void setClearColor(float red, float green, float blue, float alpha) const;

    /// The width and height given to the constructor.
    glm::vec2 dimension() const { return m_view.dimension(); }
    /// The view the groups draw with; move it to pan. A layer keeps the framebuffer size it took
    /// from the renderer when it was made, so resizing the view scales the picture instead.
    View& view() { return m_view; }

private:
    View m_view;
};

} // namespace kelo
