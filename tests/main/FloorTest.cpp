/*
 * Builds the floor on the test window and checks through each image's model matrix that the
 * hundred cubes stand where the cell rule puts them, at the right size and sharing one texture.
 */
#include <kelo/main/Floor.hpp>

#include <kelo/engine/ImageGroup.hpp>

#include "support/GlTest.hpp"

namespace kelo {
namespace {

// Takes a point of the image's unit square, (0, 0) to (1, 1), to where it is drawn; the w of 1
// lets the translation apply.
glm::vec3 place(const Image& image, glm::vec2 local) {
    return glm::vec3(image.transformation().model() * glm::vec4(local, 0.0f, 1.0f));
}

class FloorTest : public test::GlTest {};

// Flat, so every cell is at level 0: the origin (164, 90), then 16 across and 8 up per column,
// 16 back and 8 up per row.
TEST_F(FloorTest, PutsAWhiteCubeOfThirtyTwoPixelsOnEveryCell) {
    ImageGroup group;
    const Floor floor(test::window(), group);

    ASSERT_EQ(floor.images().size(), 100u);
    const Texture& white = floor.images()[0]->texture();
    EXPECT_EQ(white.width(), 32);
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            // Images are stored row by row: row 2, column 5 is index 25, with its corner at (164 +
            // 48, 90 + 56) = (212, 146).
            const Image& image = *floor.images()[10 * static_cast<std::size_t>(row) +
                                                 static_cast<std::size_t>(column)];
            const glm::vec3 corner(164 + 16 * (column - row), 90 + 8 * (column + row), 0);
            EXPECT_EQ(place(image, {0, 0}), corner) << "row " << row << ", column " << column;
            EXPECT_EQ(place(image, {1, 1}), corner + glm::vec3(32, 32, 0));
            EXPECT_EQ(image.texture(), white);
        }
    }
    // Three outer corners as plain numbers, so that a slip in the formula above cannot hide.
    EXPECT_EQ(place(*floor.images()[9], {0, 0}), glm::vec3(308, 162, 0));
    EXPECT_EQ(place(*floor.images()[90], {0, 0}), glm::vec3(20, 162, 0));
    EXPECT_EQ(place(*floor.images()[99], {0, 0}), glm::vec3(164, 234, 0));
}

} // namespace
} // namespace kelo
