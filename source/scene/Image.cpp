#include <kelo/scene/Image.hpp>

#include <kelo/texture/TextureBuffer.hpp>

namespace kelo {

Image::Image(const std::filesystem::path& path) : m_texture(0, GL_TEXTURE_2D) {
    load(path, false);
}

// Shares the texture from the start: a name of its own would only be dropped at once.
Image::Image(const Texture& texture) : m_texture(texture) {
    link(texture);
}

Image& Image::operator=(const Image& other) {
    m_texture = other.m_texture;
    m_transform = other.m_transform;
    return *this;
}

Image& Image::operator=(const Image&& other) noexcept {
    m_texture = other.m_texture;
    m_transform = std::move(
        other.m_transform); // NOLINT(performance-move-const-arg): takes the const rvalue overload
    return *this;
}

void Image::load(const std::filesystem::path& path, bool flip) {
    TextureBuffer buffer;
    buffer.load(path, flip);
    load(buffer);
}

void Image::load(const TextureBuffer& buffer) {
    setSize(glm::vec2(static_cast<float>(buffer.width()), static_cast<float>(buffer.height())));
    m_texture.store(buffer);
}

void Image::link(const Texture& texture) {
    setSize(glm::vec2(static_cast<float>(texture.width()), static_cast<float>(texture.height())));
    m_texture = texture;
}

void Image::setSize(const glm::vec2& size) {
    m_transform.setScaling(size.x, size.y, 0.0f);
}

void Image::setPosition(const glm::vec2& position) {
    m_transform.setPosition(position.x, position.y, 0.0f);
}

} // namespace kelo
