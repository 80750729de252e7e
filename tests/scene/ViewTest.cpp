/*
 * Checks a two-dimensional camera whose projection shows a rectangle of the world and whose view
 * matrix holds the roll. The first tests compare both matrices with glm's after construction and
 * after each setter; the later ones work through toWorld and toWindow, which link window pixels to
 * world points. Zoom, pan, follow, bounds and shake all act on that same rectangle, so their
 * results are read from its position, centre and dimension or from where a known point appears.
 * Bounds stay in force for later moves until they are cleared, and a shake progresses through
 * advance().
 */
#include <kelo/scene/View.hpp>

#include "support/CameraChange.hpp"
#include "support/CaseName.hpp"
#include "support/MatrixNear.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace kelo {
namespace {

const glm::mat4 identity(1.0f);
const glm::vec3 zAxis(0.0f, 0.0f, 1.0f);

// Applies the projection alone. It is orthographic, so w stays 1 and the result needs no division.
void expectClip(const glm::mat4& projection, const glm::vec3& world, const glm::vec3& clip) {
    const glm::vec4 actual = projection * glm::vec4(world, 1.0f);
    EXPECT_NEAR(actual.x, clip.x, 1e-5f);
    EXPECT_NEAR(actual.y, clip.y, 1e-5f);
    EXPECT_NEAR(actual.z, clip.z, 1e-5f);
    EXPECT_NEAR(actual.w, 1.0f, 1e-5f);
}

struct BoxCase {
    std::string name;
    glm::vec2 position, dimension;
    // Distances along -Z, as glm::ortho takes them. They may be negative: near -10 is the plane z
    // = 10, behind the eye.
    float near, far;
};

class ViewBox : public testing::TestWithParam<BoxCase> {};

TEST_P(ViewBox, SpansFromTheLowerLeftCornerOverTheDimension) {
    const BoxCase& c = GetParam();
    const View camera(c.position, c.dimension, c.near, c.far);
    const glm::vec2 upperRight = c.position + c.dimension;

    EXPECT_TRUE(test::matrixNear(camera.view(), identity, 0.0f));
    // The corners of the box must land on the corners of the clip cube. For the Window row (0, 0,
    // 10) goes to (-1, -1, -1) and (360, 360, -10) to (1, 1, 1).
    expectClip(camera.projection(), {c.position, -c.near}, {-1, -1, -1});
    expectClip(camera.projection(), {upperRight, -c.far}, {1, 1, 1});
    // A corner with mixed signs catches x and y being swapped, which the two corners before it
    // cannot.
    expectClip(camera.projection(), {c.position.x, upperRight.y, -c.near}, {-1, 1, -1});
    expectClip(camera.projection(), {c.position + c.dimension / 2.0f, -(c.near + c.far) / 2},
               {0, 0, 0});

    // The constructor from single floats must agree exactly with the one from vectors.
    const View fromFloats(c.position.x, c.position.y, c.dimension.x, c.dimension.y, c.near, c.far);
    EXPECT_TRUE(test::matrixNear(fromFloats.projection(), camera.projection(), 0.0f));
}

INSTANTIATE_TEST_SUITE_P(Boxes, ViewBox,
                         testing::Values(BoxCase{"Window", {0, 0}, {360, 360}, -10, 10},
                                         BoxCase{"Offset", {10, 20}, {100, 50}, -1, 5},
                                         BoxCase{"BelowTheOrigin", {-50, -30}, {20, 60}, 0.5f, 2}),
                         test::caseName<BoxCase>);

using ChangeCase = test::CameraChange<View>;

class ViewChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(ViewChange, MarksOneMatrixAndTheNextReadRefreshesIt) {
    View camera(0, 0, 360, 360, -10, 10);
    test::expectMarkedUntilRead(camera, GetParam());
}

// The projection of the box the tests start from. The roll rows expect it unchanged, since roll
// goes into the view matrix.
const glm::mat4 windowBox = glm::ortho(0.0f, 360.0f, 0.0f, 360.0f, -10.0f, 10.0f);

// The getter in a row belongs to the matrix that the change leaves as it was; the two matrices
// after it are the expected view and projection. The lower left corner anchors the box: moving it
// to (10, 20) shifts the right edge to 370 and the top to 380, while a new dimension leaves the
// corner at (0, 0).
INSTANTIATE_TEST_SUITE_P(
    Setters, ViewChange,
    testing::Values(
        ChangeCase{"SetPosition",
                   [](View& v) {
                       v.setPosition({10, 20});
                   },
                   &View::view, identity, glm::ortho(10.0f, 370.0f, 20.0f, 380.0f, -10.0f, 10.0f)},
        ChangeCase{"SetDimension",
                   [](View& v) {
                       v.setDimension({100, 50});
                   },
                   &View::view, identity, glm::ortho(0.0f, 100.0f, 0.0f, 50.0f, -10.0f, 10.0f)},
        ChangeCase{"SetDistance", [](View& v) { v.setDistance(-1, 5); }, &View::view, identity,
                   glm::ortho(0.0f, 360.0f, 0.0f, 360.0f, -1.0f, 5.0f)},
        ChangeCase{"MoveAdds",
                   [](View& v) {
                       v.move({10, 0});
                       v.move({10, 0});
                   },
                   &View::view, identity, glm::ortho(20.0f, 380.0f, 0.0f, 360.0f, -10.0f, 10.0f)},
        ChangeCase{"SetRollReplaces",
                   [](View& v) {
                       // Set twice to tell replacing from adding: the angle stays 0.5 radians,
                       // where roll() called twice reaches 1.
                       v.setRoll(0.5f);
                       v.setRoll(0.5f);
                   },
                   &View::projection, glm::rotate(identity, 0.5f, zAxis), windowBox},
        ChangeCase{"RollAdds",
                   [](View& v) {
                       v.roll(0.5f);
                       v.roll(0.5f);
                   },
                   &View::projection, glm::rotate(identity, 1.0f, zAxis), windowBox}),
    test::caseName<ChangeCase>);

// No matrix is read in between, so the dimension cannot depend on a refresh of the projection.
TEST(ViewDimension, IsTheNewOneBeforeAnyRefresh) {
    View camera(0, 0, 360, 360, -10, 10);
    camera.setDimension({100, 50});
    EXPECT_EQ(camera.dimension(), glm::vec2(100, 50));
}

void expectNear(const glm::vec2& actual, const glm::vec2& expected) {
    // A failure also prints the other coordinate, which makes the whole point visible.
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << "y " << actual.y;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << "x " << actual.x;
}

// Pixels count from the top left corner with y down, world points with y up. The roll is in
// radians.
struct MappingCase {
    std::string name;
    glm::vec2 position, dimension;
    float roll;
    glm::vec2 window, pixel, world;
};

class ViewMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(ViewMapping, TakesAWindowPixelToTheWorldPointShownThereAndBack) {
    const MappingCase& c = GetParam();
    View camera(c.position, c.dimension, -10, 10);
    camera.setRoll(c.roll);
    expectNear(camera.toWorld(c.pixel, c.window), c.world);
    expectNear(camera.toWindow(c.world, c.window), c.pixel);
}

constexpr float quarterTurn = 1.57079633f;

// In ScaledAndMoved a pixel covers 720 / 360 = 2 units, so pixel (180, 90) lies at (-100 + 360, 50
// + 180) = (260, 230). In the rolled row pixel (270, 180) is 90 right of the middle; undoing the
// quarter turn takes (90, 0) to (0, -90).
INSTANTIATE_TEST_SUITE_P(
    Views, ViewMapping,
    testing::Values(
        MappingCase{"TopLeftCorner", {0, 0}, {360, 360}, 0, {360, 360}, {0, 0}, {0, 360}},
        MappingCase{"BottomRightCorner", {0, 0}, {360, 360}, 0, {360, 360}, {360, 360}, {360, 0}},
        MappingCase{
            "YDownInTheWindowUpInTheWorld", {0, 0}, {360, 360}, 0, {360, 360}, {90, 270}, {90, 90}},
        MappingCase{"ScaledAndMoved", {-100, 50}, {720, 360}, 0, {360, 180}, {180, 90}, {260, 230}},
        MappingCase{"RolledAQuarterTurn",
                    {-180, -180},
                    {360, 360},
                    quarterTurn,
                    {360, 360},
                    {270, 180},
                    {0, -90}}),
    test::caseName<MappingCase>);

class ViewZoom : public testing::TestWithParam<float> {};

TEST_P(ViewZoom, KeepsThePointItZoomsAboutUnderTheSamePixel) {
    const glm::vec2 window(360, 240);
    View camera({20, -10}, {360, 240}, -10, 10);
    camera.setRoll(GetParam());
    const glm::vec2 point = camera.toWorld({100, 50}, window);

    // A factor of 2 halves the dimension, so things look twice as large. Without roll the point is
    // (120, 180) and the corner has to move from (20, -10) to (70, 85) to keep it under pixel
    // (100, 50). The inverse factor must bring the first rectangle back.
    camera.zoom(2.0f, point);
    expectNear(camera.toWindow(point, window), {100, 50});
    expectNear(camera.dimension(), {180, 120});
    camera.zoom(0.5f, point);
    expectNear(camera.position(), {20, -10});
    expectNear(camera.dimension(), {360, 240});

    const glm::vec2 centre = camera.toWorld({180, 120}, window);
    // Without a point the zoom is about the centre of the view.
    camera.zoom(4.0f);
    expectNear(camera.toWorld({180, 120}, window), centre);
    expectNear(camera.dimension(), {90, 60});
}

// The rolled run matters because the point is given in world axes while the rectangle lies along
// the turned ones.
INSTANTIATE_TEST_SUITE_P(Rolls, ViewZoom, testing::Values(0.0f, 0.7f));

TEST(ViewPan, MovesThePictureByThePixelsWhateverTheScale) {
    const glm::vec2 window(360, 240);
    // The scale differs by axis: a pixel is 2 units wide but half a unit high. Panning by (30,
    // -20) must therefore move the corner by (-60, -10), against the picture in x, and downwards
    // to lift the picture in y.
    View camera({20, -10}, {720, 120}, -10, 10);
    const glm::vec2 point = camera.toWorld({100, 50}, window);
    camera.pan({30, -20}, window);
    expectNear(camera.toWindow(point, window), {130, 30});
}

TEST(ViewFollow, HalvesTheGapEveryHalfLifeHoweverTheTimeIsCut) {
    View once({0, 0}, {100, 100}, -10, 10);
    View inSteps({0, 0}, {100, 100}, -10, 10);
    once.follow({250, 50}, 0.2f, 0.2f); // centre (50, 50): the gap of 200 halves
    // Ten steps of a tenth of the half-life each leave the factor 0.5^0.1 of the gap, together 0.5
    // again. A fixed share of the gap per call would depend on the frame rate.
    for (int i = 0; i < 10; ++i) {
        inSteps.follow({250, 50}, 0.02f, 0.2f);
    }
    expectNear(once.centre(), {150, 50});
    expectNear(inSteps.centre(), {150, 50});
    once.follow({-40, 10}, 0.016f, 0.0f); // no half-life: there at once
    expectNear(once.centre(), {-40, 10});
}

struct BoundsCase {
    std::string name;
    glm::vec2 dimension, target, centre;
};

class ViewBounds : public testing::TestWithParam<BoundsCase> {};

// The centre can come no closer to a bound than half the dimension. With a 100 x 100 view it stays
// within 50 to 350 in x and 50 to 250 in y, so the target (900, 290) gives (350, 250). A view 500
// wide does not fit into 400 and is centred at x = 200, while y is still held to the bounds.
TEST_P(ViewBounds, KeepsTheRectangleInsideOrCentredWhenLarger) {
    const BoundsCase& c = GetParam();
    View camera({0, 0}, c.dimension, -10, 10);
    camera.setBounds({0, 0}, {400, 300});
    // A half-life of 0 jumps to the target at once, leaving the bounds as the one thing that can
    // alter the centre.
    camera.follow(c.target, 1.0f, 0.0f);
    expectNear(camera.centre(), c.centre);
    // Moves, pans and zooms are kept inside too.
    camera.move({-1000, -1000});
    // Starting from the low corner must end at the same centre, so a move that was cut short
    // leaves no debt behind.
    camera.follow(c.target, 1.0f, 0.0f);
    expectNear(camera.centre(), c.centre);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewBounds,
    testing::Values(BoundsCase{"Inside", {100, 100}, {200, 150}, {200, 150}},
                    BoundsCase{"PastTheLowCorner", {100, 100}, {-50, 20}, {50, 50}},
                    BoundsCase{"PastTheHighCorner", {100, 100}, {900, 290}, {350, 250}},
                    BoundsCase{"WiderThanTheBounds", {500, 100}, {0, 0}, {200, 50}}),
    test::caseName<BoundsCase>);

TEST(ViewBounds, ZoomingOutStaysInsideAndClearingFreesTheView) {
    View camera({0, 0}, {100, 100}, -10, 10);
    camera.setBounds({0, 0}, {400, 300});
    camera.zoom(0.5f, {10, 10}); // 200 x 200 about a point near the corner
    // Zooming about (10, 10) alone would put the corner at (-10, -10); the bounds push it back to
    // (0, 0).
    expectNear(camera.position(), {0, 0});
    camera.pan({-1000, 0}, {100, 100});
    // The pan asks for 2000 units to the right, but a view 200 wide stops at 400 - 200 = 200.
    expectNear(camera.position(), {200, 0});
    camera.clearBounds();
    camera.move({1000, 0});
    expectNear(camera.position(), {1200, 0});
}

TEST(ViewShake, MovesThePictureWithinItsAmplitudeThenStopsWhereItWas) {
    const glm::vec2 window(100, 100);
    View camera({0, 0}, {100, 100}, -10, 10);
    camera.shake(8.0f, 0.5f);
    float largest = 0.0f;
    // 40 frames of 1/60 add up to about 0.67, more than the 0.5 given to shake(), so the loop also
    // runs past the end of the shake.
    for (int frame = 0; frame < 40; ++frame) {
        camera.advance(1.0f / 60.0f);
        // Pixel (50, 50) shows world point (50, 50) at rest, so the difference is the offset the
        // shake adds to the picture.
        const glm::vec2 shown = camera.toWorld({50, 50}, window) - glm::vec2(50, 50);
        largest = std::max(largest, glm::length(shown));
        // The small factor leaves room for rounding when the offset reaches the full amplitude.
        EXPECT_LE(glm::length(shown), 8.0f * 1.0001f);
        expectNear(shown, camera.shakeOffset());
    }
    EXPECT_GT(largest, 1.0f); // it did shake
    camera.advance(0.5f);
    expectNear(camera.shakeOffset(), {0, 0});
    expectNear(camera.toWorld({50, 50}, window), {50, 50});
    // The shake must not leak into the stored position, or repeated shakes would carry the camera
    // away.
    expectNear(camera.position(), {0, 0});
}

} // namespace
} // namespace kelo
