#pragma once

#include <glm/glm.hpp>

/// The screen offset, from the map's origin, of the grid cell `cell` (x the column, y the row)
/// for tiles of `width` × `height` raised by `level`: a column step moves it by
/// (width / 2, height / 4), a row step by (−width / 2, height / 4), a level by height / 2 up.
glm::vec2 to_screen_coordinate(const glm::vec2& cell, float width, float height, float level);
