#pragma once

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Mesh.hpp>
#include <kelo/shader/Program.hpp>

#include <memory>

namespace kelo {

// No virtual destructor: held by value, never deleted through a DrawGroup pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// Composites the layers onto the bound framebuffer: binds each texture of the list to the unit
/// of its position and draws one full-screen quad that lays them over one another, the first
/// lowest. A single texture, the usual case, is drawn by a program of its own that samples once.
class FrameBufferGroup : public DrawGroup {
public:
    /// Reads the compositing shaders, links their two programs unless another group's are
    /// alive, and uploads the screen quad.
    FrameBufferGroup();

    FrameBufferGroup(const FrameBufferGroup&) = delete; // one owner per GL name
    FrameBufferGroup& operator=(const FrameBufferGroup&) = delete;
    /// Takes `other`'s quad; `other` is left only to be destroyed or assigned to.
    FrameBufferGroup(FrameBufferGroup&& other) noexcept = default;
    FrameBufferGroup& operator=(FrameBufferGroup&& other) noexcept = default;

    /// Draws the quad with `textures` on units 0 onwards; the window and the camera are not used.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

private:
    std::unique_ptr<Mesh> m_quad;
    std::shared_ptr<const Program> m_program; // shared by the groups of the same shaders
    std::shared_ptr<const Program> m_single;  // for one texture
};
#pragma GCC diagnostic pop

} // namespace kelo
