#pragma once

#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/scene/Sprite.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <vector>

namespace kelo {
class GraphicEngine;
} // namespace kelo

/// The example's scene: a 256 × 256 isometric map of grass, sand, water and trees from the
/// tileset made by scripts/make-tileset.py, and 1,000 walkers going to and fro along its sandy
/// rows, all in one sprite batch, under a view that follows the first walker smoothly and stops at
/// the map's edge. Trees and walkers
/// share one depth, below the ground's, so that they are drawn after the whole ground and in
/// isometric order among themselves: a walker passes in front of the trees of the row behind
/// its own and behind those of the row in front.
class Map {
public:
    /// Cells along each edge of the map.
    static constexpr int Side = 256;
    static constexpr std::size_t Walkers = 1000;
    /// The first walker, alone on its row, which the view follows: its row, the column it
    /// starts from and its speed, in cells a second.
    static constexpr int LeaderRow = 2;
    static constexpr float LeaderStart = 100.0f;
    static constexpr float Speed = 2.0f;
    static constexpr float FollowHalfLife = 0.2f;

    /// What a cell holds: the tileset's cell numbers.
    enum Tile { Grass = 0, Sand = 1, Water = 2, Tree = 3 };

    /// Loads the tileset and fills the batch; the view is `width` × `height` world units, one a
    /// pixel in a window of that size. Needs a current OpenGL context.
    Map(float width, float height);

    /// Puts the batch on layer 0 of `engine`. The engine must stop drawing it before the map goes.
    void show(kelo::GraphicEngine& engine) const;
    /// Moves the map `seconds` on: every walker steps on, the view follows the first, its gap
    /// to the walker halving every `FollowHalfLife` seconds.
    void advance(double seconds);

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

    void placeWalkers();
    void follow(float seconds);

    const kelo::Atlas m_atlas;
    kelo::SpriteBatch m_batch;
    std::vector<Walker> m_walkers;
    kelo::Renderer m_renderer;
    // Where the view would be between pixels; the renderer's stays on whole ones, so that the
    // picture is drawn as sharply as it is at rest.
    kelo::View m_camera;
    double m_time = 0.0;
};
