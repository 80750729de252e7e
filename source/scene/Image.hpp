#pragma once

#include <kelo/scene/Transformable.hpp>
#include <kelo/texture/Texture.hpp>

#include <glm/glm.hpp>

#include <filesystem>

namespace kelo {

class TextureBuffer;

/// One textured rectangle of the scene: an image of size (w, h) at (x, y) covers (x, y) to
/// (x + w, y + h) in the camera's units. Copies share the texture.
class Image {
public:
    /// The picture at `path`, top row first, sized like the picture.
    explicit Image(const std::filesystem::path& path);
    /// Draws `texture`, sized like it.
    explicit Image(const Texture& texture);

    Image(const Image&) = default;
    /// Shares `other`'s texture and copies its size and place.
    Image& operator=(const Image& other);
    /// Copies, as the other assignment does; the source stays as it is.
    Image& operator=(const Image&& other) noexcept;

    /// Decodes the picture at `path` (bottom row first when `flip`) into a texture of its own.
    void load(const std::filesystem::path& path, bool flip);
    /// Takes the picture's size, then uploads it into a texture of its own.
    void load(const TextureBuffer& buffer);
    /// Takes the texture's size, then draws that texture.
    void link(const Texture& texture);

    void setSize(const glm::vec2& size);
    /// Places the lower left corner; the image stays at depth 0.
    void setPosition(const glm::vec2& position);

    const Texture& texture() const { return m_texture; }
    const Transformable& transformation() const { return m_transform; }

private:
    Texture m_texture;
    Transformable m_transform{glm::mat4(1.0f)};
};

} // namespace kelo
