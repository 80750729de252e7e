/*
 * Draws a scene as one sprite batch and edits it between frames. The constructor packs the
 * pictures into an atlas, adds one sprite per image and keeps the ids that later edits need. Each
 * frame then sways the movers, applies the churn and steps the engine. The scene is kept by
 * reference and read again while churning, so it must outlive this object.
 */
#include "frame/SpriteSide.hpp"

#include <kelo/texture/TextureBuffer.hpp>

#include <string>
#include <utility>

namespace kelo::bench {
namespace {

std::vector<std::pair<std::string, TextureBuffer>> pictures(const Scene& scene) {
    std::vector<std::pair<std::string, TextureBuffer>> named;
    for (std::size_t i = 0; i < scene.pictures.size(); ++i) {
        named.emplace_back(std::to_string(i),
                           TextureBuffer(static_cast<unsigned int>(scene.pictureWidth),
                                         static_cast<unsigned int>(scene.pictureHeight),
                                         scene.pictures[i].data(), GL_RGBA));
    }
    return named;
}

} // namespace

SpriteSide::SpriteSide(Window& window, const Scene& scene, Churn churn, const LayerOptions* layer)
    : m_atlas(pictures(scene)), m_batch(m_atlas), m_scene(scene), m_churn(churn),
      m_renderer(scene.width, scene.height), m_engine(window) {
    Sprite sprite;
    sprite.size = {scene.drawnWidth, scene.drawnHeight};
    std::size_t next = 0; // the next moving image
    for (std::size_t i = 0; i < scene.images.size(); ++i) {
        const Scene::Image& place = scene.images[i];
        sprite.position = {place.x, place.y};
        sprite.rect = m_atlas.rect(static_cast<std::size_t>(place.picture));
        const SpriteId id = m_batch.add(sprite);
        if (churn == Churn::Spawn || churn == Churn::Anywhere) {
            m_ids.push_back(id);
        }
        if ((churn == Churn::Pixel || churn == Churn::Row) && i % 10 == 3) {
            m_tenth.emplace_back(id, sprite);
        }
        // The moving indices ascend, so one cursor finds them all in a single pass; out of order,
        // some would be skipped.
        if (next < scene.moving.size() && scene.moving[next] == i) {
            m_movers.push_back({id, i, place.x});
            ++next;
        }
    }
    if (layer) {
        m_engine.push(0, m_renderer, *layer);
    } else {
        m_engine.push(0, m_renderer);
    }
    m_engine.push(0, 0, m_batch);
    if (!scene.effect.empty()) {
        m_effect = std::make_shared<Effect>(scene.effect);
        m_effect->setTime(0.0f);
        m_engine.setEffect(0, m_effect);
    }
}

void SpriteSide::frame() {
    for (const Mover& mover : m_movers) {
        Sprite sprite = m_batch.get(mover.id);
        // Counted from the scene's x rather than the sprite's current one, so that sways do not
        // add up over the frames.
        sprite.position.x = mover.x + Scene::sway(mover.image, m_frame);
        m_batch.set(mover.id, sprite);
    }
    if (m_frame > 0) {
        churn();
    }
    ++m_frame;
    m_engine.step();
}

std::size_t SpriteSide::pick(std::size_t count) {
    // xorshift64
    m_random ^= m_random << 13;
    m_random ^= m_random >> 7;
    m_random ^= m_random << 17;
    // The count must not be zero, and the state stays nonzero because it starts so.
    return static_cast<std::size_t>(m_random % count);
}

void SpriteSide::churn() {
    // Gives a sprite the place and picture of a random image and keeps its size; several sprites
    // may land on one place.
    const auto placed = [&](Sprite sprite) {
        const Scene::Image& place = m_scene.images[pick(m_scene.images.size())];
        sprite.position = {place.x, place.y};
        sprite.rect = m_atlas.rect(static_cast<std::size_t>(place.picture));
        return sprite;
    };
    switch (m_churn) {
    case Churn::None:
        break;
    case Churn::Spawn:
        for (int i = 0; i < 100; ++i) {
            // A reference, so that the new sprite's id replaces the removed one and later picks
            // find a live sprite.
            SpriteId& id = m_ids[pick(m_ids.size())];
            const Sprite sprite = m_batch.get(id);
            m_batch.remove(id);
            id = m_batch.add(placed(sprite));
        }
        break;
    case Churn::Pixel:
    case Churn::Row: {
        // Out of place on odd frames, back on even ones.
        const float away = m_frame % 2 == 1 ? 1.0f : 0.0f;
        // A row is 8 pixels at full size: drawn 32 high, 8 · 32 / 32 = 8 down; drawn 16 high, 4.
        const glm::vec2 by =
            m_churn == Churn::Pixel
                ? glm::vec2(away, 0.0f)
                : glm::vec2(0.0f, -8.0f * away * m_scene.drawnHeight / Scene::Size);
        for (auto& [id, sprite] : m_tenth) {
            // The stored sprite keeps its original place, so a zero offset on even frames puts it
            // back exactly.
            Sprite moved = sprite;
            moved.position += by;
            m_batch.set(id, moved);
        }
        break;
    }
    case Churn::Anywhere:
        for (int i = 0; i < 1000; ++i) {
            const SpriteId id = m_ids[pick(m_ids.size())];
            m_batch.set(id, placed(m_batch.get(id)));
        }
        break;
    }
}

} // namespace kelo::bench
