#pragma once

#include <kelo/scene/ImageSet.hpp>
#include <kelo/scene/Transformable.hpp>
#include <kelo/texture/Texture.hpp>

#include <glm/glm.hpp>

#include <filesystem>

namespace kelo {

class TextureBuffer;

/// One textured rectangle of the scene: an image of size (w, h) at (x, y) covers (x, y) to
/// (x + w, y + h) in the camera's units; a negative width or height mirrors it about its left,
/// respectively lower, edge. Copies share the texture. The groups that hold an image follow it:
/// they put it in its place in their order when it moves or changes depth, hold it at its new
/// address when it is moved, and let go of it when it is destroyed.
class Image {
public:
    /// The picture at `path`, top row first, sized like the picture.
    explicit Image(const std::filesystem::path& path);
    /// Draws `texture`, sized like it.
    explicit Image(const Texture& texture);
    /// Leaves every group that holds it.
    ~Image();

    /// A new image with the same texture, size and place, held by no group.
    Image(const Image& other);
    /// Takes `other`'s place in every group that held it; `other` is left in no group.
    Image(Image&& other) noexcept;
    /// Shares `other`'s texture and copies its size and place; stays in its own groups.
    Image& operator=(const Image& other);
    /// Copies, as the other assignment does; the source stays as it is.
    Image& operator=(const Image&& other) noexcept;
    /// Leaves its own groups, then takes `other`'s texture, size, place and groups; `other` is
    /// left in no group.
    Image& operator=(Image&& other) noexcept;

    /// Decodes the picture at `path` (bottom row first when `flip`) into a texture of its own.
    void load(const std::filesystem::path& path, bool flip);
    /// Takes the picture's size, then uploads it into a texture of its own.
    void load(const TextureBuffer& buffer);
    /// Takes the texture's size, then draws that texture.
    void link(const Texture& texture);

    void setSize(const glm::vec2& size);
    /// Places the lower left corner; the depth stays as it is.
    void setPosition(const glm::vec2& position);
    /// Sets the order's first key, the z of the position: an image of greater depth is drawn
    /// before, so behind, one of smaller depth. Groups draw every image in the plane z = 0, so
    /// depth never moves nor hides it.
    void setDepth(float depth);

    const Texture& texture() const { return m_texture; }
    const Transformable& transformation() const { return m_transform; }

private:
    friend class ImageSet;

    Texture m_texture;
    Transformable m_transform{glm::mat4(1.0f)};
    // Where the sets hold this image; changed through a const image by the groups.
    mutable ImageSet::Membership m_sets;
};

} // namespace kelo
