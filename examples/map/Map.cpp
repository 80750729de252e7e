#include "map/Map.hpp"

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/scene/Animation.hpp>
#include <kelo/scene/Sprite.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float CellWidth = 32.0f;
constexpr float CellHeight = 48.0f;
constexpr std::size_t Walks = 12; // walk cycles, cells 12 to 27: 4 frames of each walker colour
constexpr std::size_t WalkFrames = 4;
constexpr std::uint32_t Step = 120; // milliseconds a walk frame shows at the leader's pace
// The map's layers: the ground, then the trees, among which the walkers stand.
constexpr std::size_t TreeLayer = 1;

/// A walker's column at `round` cells along its walk there and back over the map's width.
float bounce(double round) {
    constexpr double last = Map::Side - 1;
    const double along = std::fmod(round, 2.0 * last);
    return static_cast<float>(along <= last ? along : 2.0 * last - along);
}

/// Whether a walker `round` cells along is on its way back, to the left.
bool back(double round) {
    constexpr double last = Map::Side - 1;
    return std::fmod(round, 2.0 * last) > last;
}

} // namespace

Map::Map(float width, float height)
    : m_scene(written(), kelo::TiledScene::Phases::PerTile),
      m_atlas(kelo::TextureBuffer("assets/textures/Tileset.png", true),
              static_cast<unsigned int>(CellWidth), static_cast<unsigned int>(CellHeight)),
      m_renderer(width, height), m_camera({0.0f, 0.0f}, {width, height}, -10.0f, 10.0f) {
    m_page = m_scene.addPage(TreeLayer, m_atlas);
    for (std::size_t colour = 0; colour < 4; ++colour) {
        std::vector<kelo::Animation::Frame> frames;
        for (std::size_t frame = 0; frame < WalkFrames; ++frame) {
            frames.push_back({.rect = m_atlas.rect(Walks + colour * WalkFrames + frame),
                              .duration = Step,
                              .offset = glm::vec2(0.0f)});
        }
        m_walks.push_back(
            m_scene.addAnimation(TreeLayer, kelo::Animation(std::move(frames)), m_page));
    }
    m_camera.setBounds(m_scene.low(), m_scene.high());
    m_walkers.reserve(Walkers + Crowd);
    for (std::size_t i = 0; i < Walkers; ++i) {
        spawn(i);
    }
    follow(0.0f); // at the leader from the start
}

kelo::TiledMap Map::written() {
    // Cell (column, row) of `tile` is the map's cell (Side - 1 - row, Side - 1 - column): the
    // editor's grid runs down the screen from its top corner, this example's rows and columns up.
    std::string ground;
    std::string trees;
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            const Tile held = tile(Side - 1 - y, Side - 1 - x);
            const char* const comma = x == 0 && y == 0 ? "" : ",";
            ground += comma + std::to_string((held == Tree ? Grass : held) + 1);
            trees += comma + std::string(held == Tree ? "4" : "0");
        }
    }
    const std::string side = std::to_string(Side);
    const std::string grid = "width=\"" + side + "\" height=\"" + side + "\"";
    std::string text =
        R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="isometric" renderorder="right-down" )" +
        grid + R"( tilewidth="32" tileheight="16">
 <tileset firstgid="1" name="tiles" tilewidth="32" tileheight="48" tilecount="28" columns="4">
  <image source="Tileset.png" width="128" height="336"/>
  <tile id="2"><animation><frame tileid="2" duration="250"/><frame tileid="8" duration="250"/>
   <frame tileid="9" duration="250"/><frame tileid="10" duration="250"/></animation></tile>
 </tileset>
 <layer id="1" name="ground" )" +
        grid + R"(><data encoding="csv">)" + ground + R"(</data></layer>
 <layer id="2" name="trees" )" +
        grid + R"(><data encoding="csv">)" + trees + "</data></layer>\n</map>\n";
    // Said to lie beside the tileset, whose picture is read from there.
    kelo::TiledMap map;
    map.load("assets/textures/map.tmx", [&](const std::filesystem::path&) { return text; });
    return map;
}

void Map::show(kelo::GraphicEngine& engine) const {
    engine.push(0, m_renderer);
    m_scene.push(engine, 0);
}

void Map::advance(double seconds) {
    m_time += seconds;
    m_scene.setTime(m_time * 1000.0);
    placeWalkers();
    follow(static_cast<float>(seconds));
}

void Map::toggleCrowd() {
    if (m_walkers.size() > Walkers) {
        for (std::size_t i = 0; i < Crowd; ++i) {
            m_scene.remove(TreeLayer, m_walkers.back().id);
            m_walkers.pop_back();
        }
        return;
    }
    for (std::size_t i = Walkers; i < Walkers + Crowd; ++i) {
        spawn(i);
    }
}

glm::vec2 Map::place(float column, float row) {
    // Where the scene puts a tile of the map's cell (Side - 1 - row, Side - 1 - column).
    return {16.0f * (column - row + Side - 1), 8.0f * (column + row) - 16.0f * Side};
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

void Map::spawn(std::size_t index) {
    Walker walker;
    if (index == 0) {
        walker.row = LeaderRow;
        walker.start = LeaderStart;
        walker.speed = Speed;
    } else {
        // The other sandy rows, from row 6 on, each walker at a start and pace of its own.
        walker.row = static_cast<float>(4 * (1 + (index - 1) % 63) + 2);
        walker.start = static_cast<float>((index * 97) % (2 * (Side - 1)));
        walker.speed = 0.5f + static_cast<float>(index % 7) * 0.25f;
    }
    kelo::Sprite sprite;
    sprite.size = {CellWidth, CellHeight};
    sprite.animation = m_walks[index % 4];
    // Steps as long as its pace, out of step with the others.
    sprite.rate = walker.speed / Speed;
    sprite.start = -static_cast<float>((index * 37) % (WalkFrames * Step));
    const double round = walker.start + walker.speed * m_time;
    sprite.position = place(bounce(round), walker.row);
    sprite.mirrorHorizontally = back(round);
    walker.id = m_scene.add(TreeLayer, sprite);
    m_walkers.push_back(walker);
}

void Map::placeWalkers() {
    const kelo::SpriteBatch& batch = *m_scene.batch(TreeLayer);
    for (const Walker& walker : m_walkers) {
        kelo::Sprite sprite = batch.get(walker.id);
        const double round = walker.start + walker.speed * m_time;
        sprite.position = place(bounce(round), walker.row);
        sprite.mirrorHorizontally = back(round); // facing where it goes
        m_scene.set(TreeLayer, walker.id, sprite);
    }
}

void Map::follow(float seconds) {
    // The first walker's body at the middle of the view, at once when no time has passed.
    const glm::vec2 leader =
        m_scene.batch(TreeLayer)->get(m_walkers.front().id).position + glm::vec2(16.0f, 34.0f);
    m_camera.follow(leader, seconds, seconds > 0.0f ? FollowHalfLife : 0.0f);
    m_renderer.view().setPosition(glm::floor(m_camera.position()));
}
