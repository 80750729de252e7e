#include "map/Map.hpp"

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <cmath>

namespace {

constexpr float CellWidth = 32.0f;
constexpr float CellHeight = 48.0f;
constexpr int Figures = 4; // walker pictures, cells 4 to 7

/// A walker's column at `round` cells along its walk there and back over the map's width.
float bounce(double round) {
    constexpr double last = Map::Side - 1;
    const double along = std::fmod(round, 2.0 * last);
    return static_cast<float>(along <= last ? along : 2.0 * last - along);
}

} // namespace

Map::Map(float width, float height)
    : m_atlas(kelo::TextureBuffer("assets/textures/Tileset.png", true),
              static_cast<unsigned int>(CellWidth), static_cast<unsigned int>(CellHeight)),
      m_batch(m_atlas), m_renderer(width, height),
      m_camera({0.0f, 0.0f}, {width, height}, -10.0f, 10.0f) {
    // The picture's bounding box: from the left corner of the last row to the right corner of
    // the last column, from the first cell's bottom to the top of the last cell's picture.
    constexpr float last = Side - 1.0f;
    m_camera.setBounds({place(0.0f, last).x, 0.0f},
                       {place(last, 0.0f).x + CellWidth, place(last, last).y + CellHeight});
    kelo::Sprite sprite;
    sprite.size = {CellWidth, CellHeight};
    for (int row = 0; row < Side; ++row) {
        for (int column = 0; column < Side; ++column) {
            const Tile held = tile(column, row);
            sprite.position = place(static_cast<float>(column), static_cast<float>(row));
            // The ground goes first, whole; trees stand on grass, among the walkers.
            sprite.rect = m_atlas.rect(static_cast<std::size_t>(held == Tree ? Grass : held));
            sprite.depth = 1.0f;
            m_batch.add(sprite);
            if (held == Tree) {
                sprite.rect = m_atlas.rect(static_cast<std::size_t>(Tree));
                sprite.depth = 0.0f;
                m_batch.add(sprite);
            }
        }
    }
    sprite.depth = 0.0f;
    m_walkers.reserve(Walkers);
    for (std::size_t i = 0; i < Walkers; ++i) {
        Walker walker;
        if (i == 0) {
            walker.row = LeaderRow;
            walker.start = LeaderStart;
            walker.speed = Speed;
        } else {
            // The other sandy rows, from row 6 on, each walker at a start and pace of its own.
            walker.row = static_cast<float>(4 * (1 + (i - 1) % 63) + 2);
            walker.start = static_cast<float>((i * 97) % (2 * (Side - 1)));
            walker.speed = 0.5f + static_cast<float>(i % 7) * 0.25f;
        }
        sprite.rect = m_atlas.rect(static_cast<std::size_t>(Figures) + i % 4);
        sprite.position = place(bounce(walker.start), walker.row);
        walker.id = m_batch.add(sprite);
        m_walkers.push_back(walker);
    }
    placeWalkers();
    follow(0.0f); // at the leader from the start
}

void Map::show(kelo::GraphicEngine& engine) const {
    engine.push(0, m_renderer);
    engine.push(0, 0, m_batch);
}

void Map::advance(double seconds) {
    m_time += seconds;
    placeWalkers();
    follow(static_cast<float>(seconds));
}

glm::vec2 Map::place(float column, float row) {
    return {16.0f * (column - row), 8.0f * (column + row)};
}

Map::Tile Map::tile(int column, int row) {
    if (row % 4 == 2) {
        return Sand;
    }
    // A fixed scatter of trees and ponds.
    const auto hash = (static_cast<unsigned int>(column) * 73856093u) ^
                      (static_cast<unsigned int>(row) * 19349663u);
    const unsigned int pick = (hash >> 4) % 16;
    return pick < 3 ? Tree : pick < 4 ? Water : Grass;
}

void Map::placeWalkers() {
    for (const Walker& walker : m_walkers) {
        kelo::Sprite sprite = m_batch.get(walker.id);
        sprite.position = place(bounce(walker.start + walker.speed * m_time), walker.row);
        m_batch.set(walker.id, sprite);
    }
}

void Map::follow(float seconds) {
    // The first walker's body at the middle of the view, at once when no time has passed.
    const glm::vec2 leader = m_batch.get(m_walkers.front().id).position + glm::vec2(16.0f, 34.0f);
    m_camera.follow(leader, seconds, seconds > 0.0f ? FollowHalfLife : 0.0f);
    m_renderer.view().setPosition(glm::floor(m_camera.position()));
}
