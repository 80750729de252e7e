/*
 * Checks that to_screen_coordinate and the engine's IsometricGrid place isometric cells alike,
 * from one table of cells, tile sizes, levels and expected offsets.
 */
#include <kelo/main/to_screen_coordinate.hpp>

#include <kelo/scene/IsometricGrid.hpp>

#include <gtest/gtest.h>

namespace {

struct CoordinateCase {
    glm::vec2 cell;
    float width, height, level;
    glm::vec2 offset;
};

class ToScreenCoordinate : public testing::TestWithParam<CoordinateCase> {};

// The last row, cell (3, 1) with 64 × 16 tiles at level 0.5, gives x = (3 − 1) · 32 = 64 and y =
// (3 + 1) · 4 + 0.5 · 8 = 20.
TEST_P(ToScreenCoordinate, MovesHalfATileInXAndAQuarterInYPerCellAndHalfATileInYPerLevel) {
    const CoordinateCase& param = GetParam();
    EXPECT_EQ(to_screen_coordinate(param.cell, param.width, param.height, param.level),
              param.offset);
    // The engine's grid places images as the demo does.
    const glm::vec2 origin(180.0f, 45.0f);
    // The grid only adds its origin, so one expected offset serves both checks.
    EXPECT_EQ(
        kelo::IsometricGrid(origin, {param.width, param.height}).position(param.cell, param.level),
        origin + param.offset);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, ToScreenCoordinate,
    testing::Values(
        CoordinateCase{{0, 0}, 32, 32, 0, {0, 0}}, CoordinateCase{{1, 0}, 32, 32, 0, {16, 8}},
        CoordinateCase{{0, 1}, 32, 32, 0, {-16, 8}}, CoordinateCase{{2, 3}, 32, 32, 0, {-16, 40}},
        // the level leaves x alone and lifts y by half a tile height
        CoordinateCase{{2, 3}, 32, 32, 1, {-16, 56}}, CoordinateCase{{9, 0}, 32, 32, 6, {144, 168}},
        CoordinateCase{{1, 1}, 32, 32, -2, {0, -16}},
        CoordinateCase{{3, 1}, 64, 16, 0.5f, {64, 20}}));

} // namespace
