#pragma once

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Mesh.hpp>
#include <kelo/scene/ImageSet.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/texture/Texture.hpp>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kelo {

class Image;

// No virtual destructor: held by value, never deleted through a DrawGroup pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// Draws images in isometric order as instanced unit quads: consecutive images form batches of
/// at most 124 instances on at most 8 textures, one draw call each. Holds the images by address
/// and follows them: an image that moves or changes depth is drawn in its new place in the order,
/// one moved to another address is held there, one destroyed is let go of. The group may go
/// before or after its images.
class ImageGroup : public DrawGroup {
public:
    /// Reads the image shaders, links them unless another group of the same shaders is alive,
    /// and uploads the unit quad.
    ImageGroup();

    ImageGroup(const ImageGroup&) = delete; // one owner per GL name
    ImageGroup& operator=(const ImageGroup&) = delete;
    /// Takes `other`'s images and its place in the engine's layers; `other` is left only to be
    /// destroyed or assigned to.
    ImageGroup(ImageGroup&& other) noexcept = default;
    /// Lets go of its images and leaves its layers, then takes `other`'s images and places.
    ImageGroup& operator=(ImageGroup&& other) noexcept = default;

    /// Takes `image` into the order by its current position; the same image is held once.
    void add(const Image& image);
    /// Lets go of `image`; nothing when the group does not hold it.
    void remove(const Image& image);
    /// Lets go of every image, and of the pictures' alpha its picks kept.
    void clear();
    std::size_t size() const { return m_images->size(); }
    bool contains(const Image& image) const { return m_images->contains(image); }
    /// Nothing left to do: images take their place in the order as they move. Kept for the
    /// programs that sort again after moving images.
    void update() {}

    /// Draws every image with the camera's view and projection; the window and the texture list
    /// are not used.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

    /// The front-most image, in the drawing order, whose texel at the world point `point` has an
    /// alpha above `threshold`: the nearest texel of level 0 of its texture; null when no image
    /// shows there. The alpha of each texture a pick tests is read back once and kept, one byte a
    /// texel, with a share of the texture, until `clear`.
    const Image* pick(glm::vec2 point, float threshold = 0.0f) const;

private:
    /// Adds `image` to the batch, after drawing the batch when it is full or out of units.
    void gather(const Image& image, const Camera& camera) const;
    /// Draws the gathered batch with its textures already bound.
    void flush(const Camera& camera) const;
    void emptyBatch() const;

    // On the heap, so that the group can move: the images point back at their set.
    std::unique_ptr<ImageSet> m_images = std::make_unique<ImageSet>();
    std::unique_ptr<Mesh> m_quad;
    std::shared_ptr<const Program> m_program; // shared by the groups of the same shaders
    // The batch being gathered: the names of its distinct textures, whose positions are their
    // units, and one model and one texture slot per instance. Kept between draws so that a frame
    // allocates nothing.
    mutable std::vector<GLuint> m_batchTextures;
    mutable std::vector<glm::mat4> m_batchModels;
    mutable std::vector<int> m_batchSlots;

    /// A texture's alpha as the picks read it, and the texture, so that its name stays its own.
    struct Alpha {
        Texture texture;
        std::size_t width = 0;
        std::vector<std::uint8_t> bytes;
    };
    mutable std::unordered_map<GLuint, Alpha> m_alphas;
    mutable std::vector<std::pair<const Image*, glm::vec2>> m_candidates;
};
#pragma GCC diagnostic pop

} // namespace kelo
