#pragma once

#include <glm/glm.hpp>

namespace kelo {

/// The cells of an isometric map whose tiles are images of one size, a cube's top face being the
/// diamond that fills the upper half of its image. Cell (0, 0) at level 0 has its image's lower
/// left corner at the origin; a column step moves an image by (width / 2, height / 4), a row step
/// by (−width / 2, height / 4), a level by height / 2 up. The top faces of one level tile the
/// plane.
class IsometricGrid {
public:
    /// A grid of images of `tile` size, cell (0, 0) of level 0 at `origin`, in world units.
    IsometricGrid(const glm::vec2& origin, const glm::vec2& tile);

    /// The lower left corner of the image of `cell` (x the column, y the row) at `level`.
    glm::vec2 position(const glm::vec2& cell, float level = 0.0f) const;
    /// The cell whose top face at `level` holds the world point `world`: the diamond whose corners
    /// are the middles of the upper half's sides. A point on the edge between two faces goes to
    /// the one of higher column, then of higher row.
    glm::ivec2 cell(const glm::vec2& world, float level = 0.0f) const;

private:
    glm::vec2 m_origin;
    glm::vec2 m_tile;
};

} // namespace kelo
