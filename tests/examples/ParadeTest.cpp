#include "parade/Parade.hpp"

#include <kelo/engine/GraphicEngine.hpp>

#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <GL/glew.h>

#include <array>

namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb green{0, 255, 0};
constexpr Rgb red{255, 0, 0};

/// The window pixel at window coordinates (x, y), (0, 0) the lower left.
Rgb pixel(int x, int y) {
    const kelo::test::Rgba bytes = kelo::test::pixel(x, y);
    return {bytes[0], bytes[1], bytes[2]};
}

/// The lower left corner, in the world, of a 32 x 32 cube on the parade's ground: the ground's
/// cell (0, 0) is at (164, 80); a column step goes (16, 8), a row step (-16, 8), a level 16 up.
std::array<int, 2> cube(int column, int row, int level) {
    return {164 + 16 * (column - row), 80 + 8 * (column + row) + 16 * level};
}

struct Moment {
    double seconds; // reached in four frames
    int sway;       // the view's lower left corner is then at (sway, 0)
    int redColumn;  // where the red cube, walking row 1 one level up, stands then
};

class ParadeTest : public kelo::test::GlTest, public testing::WithParamInterface<Moment> {};

// A pixel of the ground that no walker reaches, the top face of the cube of column 0, row 7; and a
// pixel of the red walker's top face, near its left corner. When red meets yellow, which walks
// the row behind it the other way, yellow's right face lies under that pixel: it shows red only
// if the walkers were sorted again as they moved.
TEST_P(ParadeTest, ShowsTheGroundAndTheWalkersInOrderWhereTheSwayingViewPutsThem) {
    const Moment moment = GetParam();
    Parade parade;
    kelo::GraphicEngine engine(kelo::test::window());
    parade.show(engine);
    // Black is never expected, so a step that drew nothing cannot pass.
    constexpr GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, black);

    for (int frame = 0; frame < 4; ++frame) {
        parade.advance(moment.seconds / 4.0);
        engine.step();
    }

    // llvmpipe copies the back buffer to the window on a swap and keeps it as it was.
    const auto ground = cube(0, 7, 0);
    EXPECT_EQ(pixel(ground[0] + 16 - moment.sway, ground[1] + 27), green);
    const auto walker = cube(moment.redColumn, 1, 1);
    EXPECT_EQ(pixel(walker[0] + 6 - moment.sway, walker[1] + 23), red);
}

INSTANTIATE_TEST_SUITE_P(Moments, ParadeTest,
                         testing::Values(Moment{0.0, 0, 7},    // red at its start, yellow far off
                                         Moment{2.0, 40, 5},   // the two meet, column 5
                                         Moment{6.0, -40, 1}), // passed, red near its end
                         [](const testing::TestParamInfo<Moment>& row) {
                             return "At" + std::to_string(static_cast<int>(row.param.seconds)) +
                                    "Seconds";
                         });

} // namespace
