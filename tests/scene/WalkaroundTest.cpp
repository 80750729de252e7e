/*
 * Checks a perspective camera steered by position, pitch, yaw and roll in degrees. Setters change
 * the values, and the next read of view() or projection() delivers a matrix that fits them; the
 * expected matrices come from glm::lookAt and glm::perspective. Position and angles act on the
 * view, ratio and distances on the projection. The tests pay most attention to the up vector,
 * which has to stay defined when looking straight up or down and must not gather error over many
 * refreshes.
 */
#include <kelo/scene/Walkaround.hpp>

#include "support/CameraChange.hpp"
#include "support/CaseName.hpp"
#include "support/MatrixNear.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kelo {
namespace {

const glm::vec3 xAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 yAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 zAxis(0.0f, 0.0f, 1.0f);
const glm::vec3 eye(0.0f, 0.0f, 3.0f);
// A float widened to double, so it is the float nearest to 0.1 and differs slightly from the
// double 0.1.
const double defaultNear = 0.1f;

/// The view from the default eye along `front`, with `up` at the top.
glm::mat4 looking(const glm::vec3& front, const glm::vec3& up) {
    return glm::lookAt(eye, eye + front, up);
}

// Computed in double and narrowed once at the end, so that the expected values carry little
// rounding of their own.
glm::mat4 perspective(double fov, double ratio, double near, double far) {
    return glm::mat4(glm::perspective(glm::radians(fov), ratio, near, far));
}

TEST(WalkaroundConstruction, DefaultLooksAlongMinusZFromThreeUnitsBack) {
    const Walkaround camera;
    EXPECT_TRUE(test::matrixNear(camera.view(), looking(-zAxis, yAxis)));
    EXPECT_TRUE(test::matrixNear(camera.projection(), perspective(70, 1.0, defaultNear, 100)));
    // A check that does not go through glm::perspective: this element is 1 / tan(fov / 2), about
    // 1.428 for 70 degrees. It would reveal radians taken for degrees.
    EXPECT_NEAR(camera.projection()[1][1], 1.0 / std::tan(glm::radians(35.0)), 1e-5);
}

// With no angles given the camera faces -Z, so the target is the eye moved by -1 in z.
TEST(WalkaroundConstruction, TakesTheGivenEyeAndPerspective) {
    const Walkaround camera({1, 2, 3}, 60, 2, 0.5, 50);
    EXPECT_TRUE(test::matrixNear(camera.view(), glm::lookAt(glm::vec3(1, 2, 3), {1, 2, 2}, yAxis)));
    EXPECT_TRUE(test::matrixNear(camera.projection(), perspective(60, 2, 0.5, 50)));
}

using ChangeCase = test::CameraChange<Walkaround>;

class WalkaroundChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(WalkaroundChange, MarksOneMatrixAndTheNextReadRefreshesIt) {
    Walkaround camera;
    test::expectMarkedUntilRead(camera, GetParam());
}

const glm::mat4 startProjection = perspective(70, 1.0, defaultNear, 100);
// The sine and the cosine of 45 degrees, for the pitched row.
const float half = std::sqrt(0.5f);
const glm::vec3 rolled30(0.5f, std::sqrt(0.75f), 0.0f); // up turned 30 degrees about -Z

// The getter in a row belongs to the matrix that stays unchanged; the expected view and projection
// follow. A roll of -330 and one of 360000030 must both equal 30. Near 3.6e8 neighbouring floats
// lie 32 apart, so the huge angle has to be wrapped before it is narrowed to float: rounded first,
// it would become 360000032 and leave 32 degrees.
INSTANTIATE_TEST_SUITE_P(
    Setters, WalkaroundChange,
    testing::Values(
        ChangeCase{"SetPosition",
                   [](Walkaround& w) {
                       w.setPosition({1, 2, 3});
                   },
                   &Walkaround::projection, glm::lookAt(glm::vec3(1, 2, 3), {1, 2, 2}, yAxis),
                   startProjection},
        ChangeCase{"MoveAlongTheWorldAxes",
                   [](Walkaround& w) {
                       // The camera faces +X when it moves, yet the eye goes from z = 3 to z = 4:
                       // moves follow the world axes and not the direction of view.
                       w.setYaw(0);
                       w.move({0, 0, 1});
                   },
                   &Walkaround::projection, glm::lookAt(glm::vec3(0, 0, 4), {1, 0, 4}, yAxis),
                   startProjection},
        ChangeCase{"SetYaw", [](Walkaround& w) { w.setYaw(0); }, &Walkaround::projection,
                   looking(xAxis, yAxis), startProjection},
        ChangeCase{"RotateAddsToTheYaw",
                   [](Walkaround& w) {
                       // The yaw starts at -90, which faces -Z, so adding 90 gives 0 and faces +X.
                       w.rotate({0, 90, 0});
                   },
                   &Walkaround::projection, looking(xAxis, yAxis), startProjection},
        ChangeCase{"SetPitch", [](Walkaround& w) { w.setPitch(45); }, &Walkaround::projection,
                   looking({0, half, -half}, {0, half, half}), startProjection},
        ChangeCase{"SetRoll", [](Walkaround& w) { w.setRoll(90); }, &Walkaround::projection,
                   looking(-zAxis, xAxis), startProjection},
        ChangeCase{"SetRollNegative", [](Walkaround& w) { w.setRoll(-330); },
                   &Walkaround::projection, looking(-zAxis, rolled30), startProjection},
        ChangeCase{"SetRollWrapsAHugeAngle", [](Walkaround& w) { w.setRoll(360000030); },
                   &Walkaround::projection, looking(-zAxis, rolled30), startProjection},
        ChangeCase{"StraightUp", [](Walkaround& w) { w.setPitch(90); }, &Walkaround::projection,
                   looking(yAxis, zAxis), startProjection},
        ChangeCase{"StraightDown", [](Walkaround& w) { w.setPitch(-90); }, &Walkaround::projection,
                   looking(-yAxis, -zAxis), startProjection},
        ChangeCase{"StraightUpFacingX",
                   [](Walkaround& w) {
                       // Straight up, the front is parallel to the world's Y axis, and a cross
                       // product of the two vanishes. The yaw must still decide what is on top:
                       // facing +X and tilting back brings -X there.
                       w.setYaw(0);
                       w.setPitch(90);
                   },
                   &Walkaround::projection, looking(yAxis, -xAxis), startProjection},
        ChangeCase{"StraightUpRolled",
                   [](Walkaround& w) {
                       // The roll is applied after the pitch, about the direction of view. It
                       // takes the top from +Z to +X, which was the right-hand side before.
                       w.rotate({90, 0, 0});
                       w.setRoll(90);
                   },
                   &Walkaround::projection, looking(yAxis, xAxis), startProjection},
        ChangeCase{"SetRatio", [](Walkaround& w) { w.setRatio(2); }, &Walkaround::view,
                   looking(-zAxis, yAxis), perspective(70, 2, defaultNear, 100)},
        ChangeCase{"SetDistance", [](Walkaround& w) { w.setDistance(1, 50); }, &Walkaround::view,
                   looking(-zAxis, yAxis), perspective(70, 1, 1, 50)}),
    test::caseName<ChangeCase>);

TEST(WalkaroundRotate, AddsToPitchYawAndRoll) {
    Walkaround turned;
    turned.rotate({10, 20, 30});
    turned.rotate({10, 20, 30});

    Walkaround set;
    // Two turns by (10, 20, 30) add 20 to the pitch, 40 to the yaw and 60 to the roll; from the
    // starting yaw of -90 that gives -50.
    set.setPitch(20);
    set.setYaw(-50);
    set.setRoll(60);
    EXPECT_TRUE(test::matrixNear(turned.view(), set.view()));
}

TEST(WalkaroundRefresh, UpDoesNotDriftOverRepeatedRefreshes) {
    Walkaround camera;
    camera.setRoll(30);
    glm::vec3 position = eye;
    for (int i = 0; i < 50; ++i) {
        camera.move({0.1f, 0, 0});
        // Summed in the same 50 float steps as the camera's moves, since 50 additions of 0.1f need
        // not give exactly 5.
        position += glm::vec3(0.1f, 0, 0);
        // Reading the view forces a refresh in each round. If up were derived from the previous
        // up, a small error or a repeated roll would build up here.
        camera.view();
    }
    EXPECT_TRUE(test::matrixNear(camera.view(), glm::lookAt(position, position - zAxis, rolled30)));
}

} // namespace
} // namespace kelo
