/*
 * Turns each picture into a texture and each placed image into a member of one group, then hands
 * renderer and group to the engine, which draws them on every step.
 */
#include "frame/EngineSide.hpp"

namespace kelo::bench {

EngineSide::EngineSide(Window& window, const Scene& scene)
    : m_renderer(scene.width, scene.height), m_engine(window) {
    m_textures.reserve(scene.pictures.size());
    for (const std::vector<unsigned char>& pixels : scene.pictures) {
        Texture& texture = m_textures.emplace_back(0, GL_TEXTURE_2D);
        texture.store(scene.pictureWidth, scene.pictureHeight, pixels.data(), GL_RGBA);
    }
    // Growth would move the images after the group had taken their addresses.
    m_images.reserve(scene.images.size());
    for (const Scene::Image& place : scene.images) {
        Image& image = m_images.emplace_back(m_textures[static_cast<std::size_t>(place.picture)]);
        image.setPosition({place.x, place.y});
        m_group.add(image);
    }
    m_engine.push(0, m_renderer);
    m_engine.push(0, 0, m_group);
}

void EngineSide::frame() {
    m_engine.step();
}

} // namespace kelo::bench
