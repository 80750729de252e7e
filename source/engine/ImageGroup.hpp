#pragma once

#include <kelo/buffer/VertexArray.hpp>
#include <kelo/buffer/VerticeBuffer.hpp>
#include <kelo/engine/DrawGroup.hpp>
#include <kelo/scene/isometric_sorter.hpp>
#include <kelo/shader/Program.hpp>

#include <glm/glm.hpp>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace kelo {

class Image;

// No virtual destructor: held by value, never deleted through a DrawGroup pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// Draws images in isometric order as instanced unit quads: consecutive images form batches of
/// at most 124 instances on at most 8 textures, one draw call each. Holds references to the
/// images, which must outlive the group.
class ImageGroup : public DrawGroup {
public:
    /// Reads the image shaders, links them unless another group of the same shaders is alive,
    /// and uploads the unit quad.
    ImageGroup();

    /// Takes `image` into the order by its current position; the same image is held once.
    void add(const Image& image);
    /// Sorts the images again by their current positions, after some of them moved.
    void update();

    /// Draws every image with the camera's view and projection; the window and the texture list
    /// are not used.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

private:
    /// Draws the gathered batch with its textures already bound.
    void flush(const Camera& camera) const;
    void emptyBatch() const;

    std::set<std::reference_wrapper<const Image>, isometric_sorter> m_images;
    VertexArray m_vertexArray{false};
    VerticeBuffer m_vertices;
    std::shared_ptr<const Program> m_program; // shared by the groups of the same shaders
    // The batch being gathered: its distinct textures, whose positions are their units, and one
    // model and one texture slot per instance. Kept between draws so that a frame allocates
    // nothing.
    mutable std::vector<std::reference_wrapper<const Texture>> m_batchTextures;
    mutable std::vector<glm::mat4> m_batchModels;
    mutable std::vector<int> m_batchSlots;
};
#pragma GCC diagnostic pop

} // namespace kelo
