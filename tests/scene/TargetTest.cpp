/*
 * Checks the view and projection matrices of a Target camera against ones built directly with glm.
 * The cases start from the same camera, at 5 on the z axis looking at the origin, apply a change
 * and compare. Setters are checked to refresh a matrix on its next read, while rotate() must turn
 * the view at once; the last test mixes the two.
 */
#include <kelo/scene/Target.hpp>

#include "support/CameraChange.hpp"
#include "support/CaseName.hpp"
#include "support/MatrixNear.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <string>

namespace kelo {
namespace {

const glm::vec3 xAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 yAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 zAxis(0.0f, 0.0f, 1.0f);
const glm::vec3 eye(0.0f, 0.0f, 5.0f);
const glm::vec3 centre(0.0f, 0.0f, 0.0f);
const glm::mat4 lookAtCentre = glm::lookAt(eye, centre, yAxis);

Target camera() {
    return Target(eye, centre, 45, 0.1, 100);
}

// Takes degrees and works in double, narrowing to float only at the end.
glm::mat4 perspective(double fov, double ratio, double near, double far) {
    return glm::mat4(glm::perspective(glm::radians(fov), ratio, near, far));
}

TEST(TargetConstruction, LooksAtTheTargetThroughTheGivenPerspective) {
    const Target target = camera();
    EXPECT_TRUE(test::matrixNear(target.view(), lookAtCentre));
    EXPECT_TRUE(test::matrixNear(target.projection(), perspective(45, 1.0, 0.1, 100)));
}

using ChangeCase = test::CameraChange<Target>;

class TargetChange : public testing::TestWithParam<ChangeCase> {};

// Each case names the getter of the matrix its change leaves alone, then gives the expected view
// and projection: SetPosition names projection and expects the starting one, SetFov does the same
// with view.
TEST_P(TargetChange, MarksOneMatrixAndTheNextReadRefreshesIt) {
    Target target = camera();
    test::expectMarkedUntilRead(target, GetParam());
}

const glm::mat4 startProjection = perspective(45, 1.0, 0.1, 100);

// The rotation case relies on glm::rotate multiplying on the right, so the expected view is
// look-at times X times Y times Z; another order gives another matrix. After Move the eye is at
// (1, 0, 5) and the target still at the origin.
INSTANTIATE_TEST_SUITE_P(
    Setters, TargetChange,
    testing::Values(
        ChangeCase{"SetPosition", [](Target& camera) { camera.setPosition(0, 3, 4); },
                   &Target::projection, glm::lookAt(glm::vec3(0, 3, 4), centre, yAxis),
                   startProjection},
        ChangeCase{"SetTarget", [](Target& camera) { camera.setTarget(1, 0, 0); },
                   &Target::projection, glm::lookAt(eye, xAxis, yAxis), startProjection},
        ChangeCase{"Move",
                   [](Target& camera) {
                       camera.move({1, 0, 0});
                   },
                   &Target::projection, glm::lookAt(glm::vec3(1, 0, 5), centre, yAxis),
                   startProjection},
        ChangeCase{"SetRotationTurnsAboutXThenYThenZ",
                   [](Target& camera) { camera.setRotation(10, 20, 30); }, &Target::projection,
                   glm::rotate(glm::rotate(glm::rotate(lookAtCentre, glm::radians(10.0f), xAxis),
                                           glm::radians(20.0f), yAxis),
                               glm::radians(30.0f), zAxis),
                   startProjection},
        ChangeCase{"SetFov", [](Target& camera) { camera.setFov(60); }, &Target::view, lookAtCentre,
                   perspective(60, 1.0, 0.1, 100)},
        ChangeCase{"SetRatio", [](Target& camera) { camera.setRatio(2); }, &Target::view,
                   lookAtCentre, perspective(45, 2.0, 0.1, 100)},
        ChangeCase{"SetViewDistance", [](Target& camera) { camera.setViewDistance(1, 50); },
                   &Target::view, lookAtCentre, perspective(45, 1.0, 1, 50)}),
    test::caseName<ChangeCase>);

TEST(TargetMove, KeepsTheTargetInTheMiddle) {
    Target target = camera();
    target.move({1, 0, 0});

    const glm::vec4 seenTarget = target.view() * glm::vec4(centre, 1.0f);
    EXPECT_NEAR(seenTarget.x, 0.0f, 1e-5f);
    EXPECT_NEAR(seenTarget.y, 0.0f, 1e-5f);
    // The camera looks down its negative z axis, so a point in front has a negative z: here about
    // -5.1, the distance from (1, 0, 5) to the origin.
    EXPECT_LT(seenTarget.z, 0.0f);
    const glm::vec4 seenEye = target.view() * glm::vec4(1, 0, 5, 1);
    EXPECT_NEAR(glm::length(glm::vec3(seenEye)), 0.0f, 1e-5f);
}

TEST(TargetRotate, TurnsTheViewAtOnceLikeSetRotation) {
    Target turned = camera();
    // Held by reference and read before the turn: the check below sees the new matrix without
    // calling view() again, so rotate() must have written to it directly rather than only marked
    // it.
    const glm::mat4& view = turned.view();
    turned.rotate({0, 10, 0});
    const glm::mat4 expected = glm::rotate(lookAtCentre, glm::radians(10.0f), yAxis);
    EXPECT_TRUE(test::matrixNear(view, expected)) << "not turned before a read";

    Target set = camera();
    set.setRotation(0, 10, 0);
    EXPECT_TRUE(test::matrixNear(turned.view(), set.view()));
}

// setTarget() leaves the view to be rebuilt, and the second turn comes before any read. The
// rebuild must start from the new look-at and apply 10 + 5 = 15 degrees once, neither losing the
// first turn nor counting the second twice.
TEST(TargetRotate, AfterSetTargetTheRebuildTurnsByTheWholeRotation) {
    Target target = camera();
    target.rotate({0, 10, 0});
    target.setTarget(1, 0, 0);
    target.rotate({0, 5, 0});

    const glm::mat4 expected =
        glm::rotate(glm::lookAt(eye, xAxis, yAxis), glm::radians(15.0f), yAxis);
    EXPECT_TRUE(test::matrixNear(target.view(), expected));
}

} // namespace
} // namespace kelo
