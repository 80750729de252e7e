#include "frame/SpriteSide.hpp"

#include <kelo/texture/TextureBuffer.hpp>

#include <string>
#include <utility>

namespace kelo::bench {
namespace {

std::vector<std::pair<std::string, TextureBuffer>> pictures(const Scene& scene) {
    std::vector<std::pair<std::string, TextureBuffer>> named;
    for (std::size_t i = 0; i < scene.pictures.size(); ++i) {
        named.emplace_back(std::to_string(i), TextureBuffer(Scene::Size, Scene::Size,
                                                            scene.pictures[i].data(), GL_RGBA));
    }
    return named;
}

} // namespace

SpriteSide::SpriteSide(Window& window, const Scene& scene)
    : m_atlas(pictures(scene)), m_batch(m_atlas), m_renderer(scene.width, scene.height),
      m_engine(window) {
    Sprite sprite;
    sprite.size = {Scene::Size, Scene::Size};
    std::size_t next = 0; // the next moving image
    for (std::size_t i = 0; i < scene.images.size(); ++i) {
        const Scene::Image& place = scene.images[i];
        sprite.position = {place.x, place.y};
        sprite.rect = m_atlas.rect(static_cast<std::size_t>(place.picture));
        const SpriteId id = m_batch.add(sprite);
        if (next < scene.moving.size() && scene.moving[next] == i) {
            m_movers.push_back({id, i, place.x});
            ++next;
        }
    }
    m_engine.push(0, m_renderer);
    m_engine.push(0, 0, m_batch);
}

void SpriteSide::frame() {
    for (const Mover& mover : m_movers) {
        Sprite sprite = m_batch.get(mover.id);
        sprite.position.x = mover.x + Scene::sway(mover.image, m_frame);
        m_batch.set(mover.id, sprite);
    }
    ++m_frame;
    m_engine.step();
}

} // namespace kelo::bench
