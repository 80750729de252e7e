/*
 * Projects a grid cell isometrically onto the screen.
 */
#include <kelo/main/to_screen_coordinate.hpp>

glm::vec2 to_screen_coordinate(const glm::vec2& cell, float width, float height, float level) {
    // Raising both cancels out in x and adds height / 2 per level in y.
    const float column = cell.x + level;
    const float row = cell.y + level;
    return {0.5f * width * column - 0.5f * width * row,
            0.25f * height * column + 0.25f * height * row};
}
