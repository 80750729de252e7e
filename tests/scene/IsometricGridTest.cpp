#include <kelo/scene/IsometricGrid.hpp>

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelo {
namespace {

struct PickCase {
    std::string name;
    glm::vec2 tile;
    glm::vec2 offset; // from the centre of the top face of cell (3, 5) at level 2
    glm::ivec2 cell;
};

class IsometricGridPick : public testing::TestWithParam<PickCase> {};

// The diamond of a 32 x 32 tile reaches 16 across and 8 up from its centre; a 64 x 32 tile's
// reaches 32 across. Just inside a corner or an edge is the cell; just outside, the neighbour
// across it, though both points lie inside the cell's image.
TEST_P(IsometricGridPick, FindsTheCellByTheDiamondsExactShape) {
    const PickCase& row = GetParam();
    const IsometricGrid grid({180.0f, 45.0f}, row.tile);
    const glm::vec2 centre = grid.position({3.0f, 5.0f}, 2.0f) + glm::vec2(0.5f, 0.75f) * row.tile;
    EXPECT_EQ(grid.cell(centre + row.offset, 2.0f), row.cell);
}

const glm::vec2 square(32.0f, 32.0f);
const glm::vec2 wide(64.0f, 32.0f);

INSTANTIATE_TEST_SUITE_P(
    Points, IsometricGridPick,
    testing::Values(PickCase{"Centre", square, {0.0f, 0.0f}, {3, 5}},
                    PickCase{"InsideRightCorner", square, {15.5f, 0.0f}, {3, 5}},
                    PickCase{"BeyondRightCorner", square, {16.5f, 0.0f}, {4, 4}},
                    PickCase{"InsideTopCorner", square, {0.0f, 7.5f}, {3, 5}},
                    PickCase{"BeyondTopCorner", square, {0.0f, 8.5f}, {4, 6}},
                    PickCase{"InsideLeftCorner", square, {-15.5f, 0.0f}, {3, 5}},
                    PickCase{"BeyondLeftCorner", square, {-16.5f, 0.0f}, {2, 6}},
                    PickCase{"InsideBottomCorner", square, {0.0f, -7.5f}, {3, 5}},
                    PickCase{"BeyondBottomCorner", square, {0.0f, -8.5f}, {2, 4}},
                    PickCase{"InsideUpperRightEdge", square, {7.8f, 3.8f}, {3, 5}},
                    PickCase{"BeyondUpperRightEdge", square, {8.2f, 4.2f}, {4, 5}},
                    PickCase{"BeyondUpperLeftEdge", square, {-8.2f, 4.2f}, {3, 6}},
                    PickCase{"BeyondLowerRightEdge", square, {8.2f, -4.2f}, {3, 4}},
                    PickCase{"BeyondLowerLeftEdge", square, {-8.2f, -4.2f}, {2, 5}},
                    PickCase{"ImageCornerOutsideTheDiamond", square, {-15.0f, 7.0f}, {3, 6}},
                    PickCase{"WideInsideRightCorner", wide, {31.0f, 0.0f}, {3, 5}},
                    PickCase{"WideBeyondUpperRightEdge", wide, {16.4f, 4.2f}, {4, 5}}),
    test::caseName<PickCase>);

TEST(IsometricGrid, EveryTopFaceCentreGoesBackToItsCellAtItsLevelOnly) {
    const IsometricGrid grid({-7.0f, 3.0f}, {32.0f, 32.0f});
    for (int level = -3; level <= 6; ++level) {
        for (int row = -2; row < 12; ++row) {
            for (int column = -2; column < 12; ++column) {
                const glm::vec2 cell(static_cast<float>(column), static_cast<float>(row));
                const auto height = static_cast<float>(level);
                const glm::vec2 centre = grid.position(cell, height) + glm::vec2(16.0f, 24.0f);
                ASSERT_EQ(grid.cell(centre, height), glm::ivec2(column, row));
                // A level up, the same point is the top face of the cell one row and column back.
                ASSERT_EQ(grid.cell(centre, height + 1.0f), glm::ivec2(column - 1, row - 1));
            }
        }
    }
}

} // namespace
} // namespace kelo
