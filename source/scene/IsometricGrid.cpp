#include <kelo/scene/IsometricGrid.hpp>

#include <cmath>

namespace kelo {

IsometricGrid::IsometricGrid(const glm::vec2& origin, const glm::vec2& tile)
    : m_origin(origin), m_tile(tile) {}

glm::vec2 IsometricGrid::position(const glm::vec2& cell, float level) const {
    const float column = cell.x + level;
    const float row = cell.y + level;
    return m_origin +
           glm::vec2(0.5f * m_tile.x * (column - row), 0.25f * m_tile.y * (column + row));
}

glm::ivec2 IsometricGrid::cell(const glm::vec2& world, float level) const {
    // From the centre of the top face of cell (0, 0) at this level, in half-diamonds: across (u)
    // a column step adds 1 and a row step takes 1 away; up (v) each adds 1.
    const glm::vec2 centre = position({0.0f, 0.0f}, level) + glm::vec2(0.5f, 0.75f) * m_tile;
    const float u = (world.x - centre.x) / (0.5f * m_tile.x);
    const float v = (world.y - centre.y) / (0.25f * m_tile.y);
    // In (column, row) the diamonds are unit squares about whole numbers.
    return {static_cast<int>(std::floor((v + u) / 2.0f + 0.5f)),
            static_cast<int>(std::floor((v - u) / 2.0f + 0.5f))};
}

} // namespace kelo
