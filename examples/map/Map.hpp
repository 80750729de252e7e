#pragma once

#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteId.hpp>
#include <kelo/map/TiledScene.hpp>
#include <kelo/platform/Key.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelo {
class GraphicEngine;
class TiledMap;
} // namespace kelo

/// The example's scene: a 256 × 256 isometric map of grass, sand, rippling water and trees,
/// written as a Tiled map in memory from the tileset made by scripts/make-tileset.py and drawn by
/// a `TiledScene`, the water's tiles each from a phase of its own, and 1,000 walkers going to and
/// fro along its sandy rows with walk cycles, facing where they go, under a view that
/// follows the first walker smoothly and stops at the map's edge. The walkers, from an atlas of
/// the example's own, stand in the map's tree layer, so that they sort with its trees: a walker
/// passes in front of the trees of the row behind its own and behind those of the row in front.
/// A key spawns 1,000 more walkers, and despawns them when pressed again.
class Map {
public:
    /// Cells along each edge of the map.
    static constexpr int Side = 256;
    static constexpr std::size_t Walkers = 1000;
    /// Walkers the crowd key adds and takes away again.
    static constexpr std::size_t Crowd = 1000;
    static constexpr kelo::Key CrowdKey = kelo::Key::Space;
    /// The first walker, alone on its row, which the view follows: its row, the column it
    /// starts from and its speed, in cells a second.
    static constexpr int LeaderRow = 2;
    static constexpr float LeaderStart = 100.0f;
    static constexpr float Speed = 2.0f;
    static constexpr float FollowHalfLife = 0.2f;

    /// What a cell holds: the tileset's cell numbers.
    enum Tile { Grass = 0, Sand = 1, Water = 2, Tree = 3 };

    /// Writes and loads the map and places the walkers; the view is `width` × `height` world
    /// units, one a pixel in a window of that size. Needs a current OpenGL context.
    Map(float width, float height);

    /// Puts the map's layers on layer 0 of `engine`. The engine must stop drawing them before
    /// the map goes.
    void show(kelo::GraphicEngine& engine) const;
    /// Moves the map `seconds` on: every walker steps on, the view follows the first, its gap
    /// to the walker halving every `FollowHalfLife` seconds.
    void advance(double seconds);
    /// Spawns the crowd of `Crowd` more walkers, or despawns it when it walks.
    void toggleCrowd();
    /// The walkers walking, the crowd's included.
    std::size_t walkers() const { return m_walkers.size(); }

    /// The lower left corner of a cell's 32 × 48 picture: a column step moves it right and up,
    /// a row step left and up.
    static glm::vec2 place(float column, float row);
    /// What the cell holds; every row whose number leaves 2 divided by 4 is sand.
    static Tile tile(int column, int row);
    /// The lower left corner of the view, in whole pixels.
    glm::vec2 viewPosition() const { return m_renderer.view().position(); }

private:
    struct Walker {
        kelo::SpriteId id;
        float row = 0.0f;
        float start = 0.0f; // where it is at time 0 on its round there and back
        float speed = 0.0f;
    };

    /// The map of `tile`, as the map editor would save it.
    static kelo::TiledMap written();
    void spawn(std::size_t index);
    void placeWalkers();
    void follow(float seconds);

    kelo::TiledScene m_scene;
    const kelo::Atlas m_atlas;          // the walkers' pictures
    std::uint16_t m_page = 0;           // the walkers' atlas among the tree layer's pages
    std::vector<std::uint32_t> m_walks; // each colour's walk cycle, in the tree layer's batch
    std::vector<Walker> m_walkers;
    kelo::Renderer m_renderer;
    // Where the view would be between pixels; the renderer's stays on whole ones, so that the
    // picture is drawn as sharply as it is at rest.
    kelo::View m_camera;
    double m_time = 0.0;
};
