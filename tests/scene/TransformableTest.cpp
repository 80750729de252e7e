/*
 * Checks how a Transformable turns its position, origin, rotation in degrees and scaling into a
 * model matrix and the inverse of it. Parameterized tests build an object from a table row, call
 * setters on it and compare model() with a matrix made by glm or with a point worked out by hand.
 * A setter changes the components and leaves the stored matrix stale, and the next model()
 * rebuilds it. A matrix given to the constructor is kept until the first such change, after which
 * the components alone decide. Several tests start from such a matrix, so that a missed rebuild
 * shows.
 */
#include <kelo/scene/Transformable.hpp>

#include "support/CaseName.hpp"
#include "support/MatrixNear.hpp"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace kelo {
namespace {

using Axis = Transformable::Axis;

const glm::vec3 xAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 yAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 zAxis(0.0f, 0.0f, 1.0f);
const glm::mat4 identity(1.0f);

void expectPointNear(const glm::vec4& actual, const glm::vec3& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    // No division by w is made here, so x, y and z are the point itself only when w comes out as
    // 1.
    EXPECT_NEAR(actual.w, 1.0f, 1e-5f);
}

// A point before (local) and after (world) the transformation. The angles are in degrees. No
// scaling factor may be 0, because the test also maps world back to local and a flattened axis has
// no inverse.
struct MapCase {
    std::string name;
    glm::vec3 position, origin, rotation, scaling, local, world;
};

class TransformableMapping : public testing::TestWithParam<MapCase> {};

// Both directions are checked with the same pair of points, so an inverse_model() that undoes the
// steps in the wrong order fails even where model() is right.
TEST_P(TransformableMapping, ScalesThenTurnsAboutXYZAroundTheOriginThenTranslates) {
    const MapCase& c = GetParam();
    Transformable object(c.position, c.origin);
    object.setRotation(c.rotation.x, Axis::X);
    object.setRotation(c.rotation.y, Axis::Y);
    object.setRotation(c.rotation.z, Axis::Z);
    object.setScaling(c.scaling);

    expectPointNear(object.model() * glm::vec4(c.local, 1.0f), c.world);
    expectPointNear(object.inverse_model() * glm::vec4(c.world, 1.0f), c.local);
}

// The results tell the possible orders apart. XBeforeY: (0, 1, 0) turns about X to (0, 0, 1), then
// about Y to (1, 0, 0); the other order would end at (0, 0, 1). OriginInScaledSpace: (1, 0, 0)
// scales to (2, 0, 0), lies 1 from the origin (1, 0, 0), turns by 180 degrees to (0, 0, 0) and
// moves to (5, 0, 0). The origin is thus measured after scaling, not in local units.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformableMapping,
    testing::Values(
        MapCase{"Translation", {3, 4, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {4, 5, 1}},
        MapCase{"TurnAboutZThenTranslate",
                {3, 4, 0},
                {0, 0, 0},
                {0, 0, 90},
                {1, 1, 1},
                {1, 0, 0},
                {3, 5, 0}},
        MapCase{"XBeforeY", {0, 0, 0}, {0, 0, 0}, {90, 90, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}},
        MapCase{"YBeforeZ", {0, 0, 0}, {0, 0, 0}, {0, 90, 90}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}},
        MapCase{
            "ScaleBeforeTurn", {0, 0, 0}, {0, 0, 0}, {0, 0, 90}, {2, 1, 1}, {1, 0, 0}, {0, 2, 0}},
        MapCase{"TurnAboutTheOrigin",
                {0, 0, 0},
                {1, 0, 0},
                {0, 0, 90},
                {1, 1, 1},
                {0, 0, 0},
                {1, -1, 0}},
        MapCase{
            "OriginStaysPut", {5, 0, 0}, {1, 2, 0}, {30, 45, 60}, {1, 1, 1}, {1, 2, 0}, {6, 2, 0}},
        MapCase{"OriginInScaledSpace",
                {5, 0, 0},
                {1, 0, 0},
                {0, 0, 180},
                {2, 2, 2},
                {1, 0, 0},
                {5, 0, 0}}),
    test::caseName<MapCase>);

struct ExactCase {
    std::string name;
    glm::vec3 rotation;
};

class TransformableExact : public testing::TestWithParam<ExactCase> {};

// Zero angles are not applied; the matrix must still be, to the bit, that of every step.
TEST_P(TransformableExact, BuildsTheMatrixOfEveryStepWhateverAnglesAreZero) {
    // A z factor of 0 flattens the object and leaves the matrix without an inverse, so this test
    // reads model() alone.
    const glm::vec3 position(5, -3, 2), origin(1, 2, 0), scaling(32, 32, 0);
    const glm::vec3 rotation = GetParam().rotation;
    Transformable object(position, origin);
    object.setRotation(rotation.x, Axis::X);
    object.setRotation(rotation.y, Axis::Y);
    object.setRotation(rotation.z, Axis::Z);
    object.setScaling(scaling);

    // glm multiplies each new step on the right, so the step written last acts on a point first:
    // scale, shift by -origin, turn about X, Y and Z, shift back, move to the position. For an
    // exact match the steps must also stay in this order and stay separate, since merging or
    // reordering float operations can round differently.
    glm::mat4 expected = glm::translate(identity, position);
    expected = glm::translate(expected, origin);
    expected = glm::rotate(expected, glm::radians(rotation.z), zAxis);
    expected = glm::rotate(expected, glm::radians(rotation.y), yAxis);
    expected = glm::rotate(expected, glm::radians(rotation.x), xAxis);
    expected = glm::translate(expected, -origin);
    expected = glm::scale(expected, scaling);
    EXPECT_TRUE(test::matrixNear(object.model(), expected, 0.0f));
}

// The rows put the zero angles everywhere, between two turns, on both sides of one turn, and
// nowhere.
INSTANTIATE_TEST_SUITE_P(Rotations, TransformableExact,
                         testing::Values(ExactCase{"None", {0, 0, 0}},
                                         ExactCase{"ZeroBetweenTurns", {30, 0, 60}},
                                         ExactCase{"OneAxis", {0, 45, 0}},
                                         ExactCase{"Every", {10, 20, 30}}),
                         test::caseName<ExactCase>);

// The change is run on an object built from a matrix; expected is what the components alone give
// afterwards.
struct ChangeCase {
    std::string name;
    std::function<void(Transformable&)> change;
    glm::mat4 expected;
};

class TransformableChange : public testing::TestWithParam<ChangeCase> {};

TEST_P(TransformableChange, RebuildsTheGivenMatrixFromTheComponents) {
    // Neither this translation nor this scale may survive the change. SetX, for example, expects a
    // move by (1, 0, 0) and not (1, 8, 9), because the given matrix is not taken apart into
    // components: they start at position 0, rotation 0 and scaling 1.
    const glm::mat4 given = glm::scale(glm::translate(identity, {7, 8, 9}), {3, 3, 3});
    Transformable object(given);
    // Reading the matrix first shows that it is kept as given, and it makes the later read start
    // from a matrix already handed out. If this fails the rest proves nothing, hence ASSERT.
    ASSERT_TRUE(test::matrixNear(object.model(), given, 0.0f));

    GetParam().change(object);

    EXPECT_TRUE(test::matrixNear(object.model(), GetParam().expected));
}

// Axis values combine as bits. 5 turns about X and Z and 6 about Y and Z, each by the full angle
// and with the Z turn outermost. Axis{} names no axis, yet the call still drops the given matrix,
// so the result is the identity.
INSTANTIATE_TEST_SUITE_P(
    Cases, TransformableChange,
    testing::Values(
        ChangeCase{"SetPosition", [](Transformable& object) { object.setPosition(1, 2, 3); },
                   glm::translate(identity, {1, 2, 3})},
        ChangeCase{"SetPositionVector",
                   [](Transformable& object) {
                       object.setPosition({1, 2, 3});
                   },
                   glm::translate(identity, {1, 2, 3})},
        ChangeCase{"SetX", [](Transformable& object) { object.setX(1); },
                   glm::translate(identity, xAxis)},
        ChangeCase{"SetY", [](Transformable& object) { object.setY(1); },
                   glm::translate(identity, yAxis)},
        ChangeCase{"SetZ", [](Transformable& object) { object.setZ(1); },
                   glm::translate(identity, zAxis)},
        ChangeCase{"MoveAdds",
                   [](Transformable& object) {
                       // The moves add up: (1, 2, 3) + (1, 0, 0) = (2, 2, 3).
                       object.move({1, 2, 3});
                       object.move({1, 0, 0});
                   },
                   glm::translate(identity, {2, 2, 3})},
        ChangeCase{"SetScaling", [](Transformable& object) { object.setScaling(2, 3, 4); },
                   glm::scale(identity, {2, 3, 4})},
        ChangeCase{"ScaleAddsToTheFactors",
                   [](Transformable& object) {
                       // The argument is added to the factors and does not multiply them: 1 + 1 =
                       // 2, where a product would leave 1.
                       object.scale({1, 1, 1});
                   },
                   glm::scale(identity, {2, 2, 2})},
        ChangeCase{"RotateAdds",
                   [](Transformable& object) {
                       object.rotate(30, Axis::X);
                       object.rotate(30, Axis::X);
                   },
                   glm::rotate(identity, glm::radians(60.0f), xAxis)},
        ChangeCase{"SetRotationReplaces",
                   [](Transformable& object) {
                       // The two turns reach 60 degrees first, so a setRotation that added would
                       // give 70 instead of 10.
                       object.rotate(30, Axis::X);
                       object.rotate(30, Axis::X);
                       object.setRotation(10, Axis::X);
                   },
                   glm::rotate(identity, glm::radians(10.0f), xAxis)},
        ChangeCase{"SetRotationOnSeveralAxes",
                   [](Transformable& object) { object.setRotation(90, static_cast<Axis>(5)); },
                   glm::rotate(glm::rotate(identity, glm::radians(90.0f), zAxis),
                               glm::radians(90.0f), xAxis)},
        ChangeCase{"RotateOnSeveralAxes",
                   [](Transformable& object) { object.rotate(45, static_cast<Axis>(6)); },
                   glm::rotate(glm::rotate(identity, glm::radians(45.0f), zAxis),
                               glm::radians(45.0f), yAxis)},
        ChangeCase{"NoAxisStillMarksStale",
                   [](Transformable& object) { object.setRotation(45, Axis{}); }, identity}),
    test::caseName<ChangeCase>);

// One way of making a copy, wrapped in a function so that the same tests run over construction and
// assignment.
struct CopyCase {
    std::string name;
    std::function<Transformable(const Transformable&)> copy;
};

class TransformableCopy : public testing::TestWithParam<CopyCase> {};

TEST_P(TransformableCopy, OfAStaleObjectBuildsFromTheComponents) {
    Transformable source(glm::mat4(3.0f));
    // The object now holds a matrix with 3 on its diagonal that no longer fits its components. A
    // copy that took over the matrix but lost the stale mark would show it.
    source.setX(1);

    const Transformable copy = GetParam().copy(source);

    EXPECT_TRUE(test::matrixNear(copy.model(), glm::translate(identity, xAxis)));
    // The source is read only after the copy, so it was still stale while being copied. It must
    // keep its own components, also in the forms that use std::move.
    EXPECT_EQ(source.x(), 1.0f);
    EXPECT_TRUE(test::matrixNear(source.model(), glm::translate(identity, xAxis)));
}

// The opposite case: nothing was changed, so the copy must carry the matrix itself. Rebuilding
// from the components would give the identity here.
TEST_P(TransformableCopy, OfAFreshObjectKeepsItsMatrix) {
    const Transformable source(glm::mat4(3.0f));

    const Transformable copy = GetParam().copy(source);

    EXPECT_TRUE(test::matrixNear(copy.model(), glm::mat4(3.0f), 0.0f));
    EXPECT_TRUE(test::matrixNear(source.model(), glm::mat4(3.0f), 0.0f));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TransformableCopy,
    testing::Values(CopyCase{"Construct", [](const Transformable& s) { return Transformable(s); }},
                    CopyCase{"ConstructFromConstRvalue",
                             [](const Transformable& s) { return Transformable(std::move(s)); }},
                    CopyCase{"Assign",
                             [](const Transformable& s) {
                                 // The target starts with a matrix unlike the source's, so an
                                 // assignment that leaves it in place is noticed.
                                 Transformable target(glm::mat4(2.0f));
                                 target = s;
                                 return target;
                             }},
                    CopyCase{"AssignFromConstRvalue",
                             [](const Transformable& s) {
                                 Transformable target(glm::mat4(2.0f));
                                 // std::move on a const reference yields a const rvalue, which
                                 // cannot bind to a non-const rvalue reference. The assignment
                                 // therefore has to copy.
                                 target = std::move(s);
                                 return target;
                             }}),
    test::caseName<CopyCase>);

// The expected result of the comparison operators for two positions a and b.
struct CompareCase {
    std::string name;
    glm::vec3 a, b;
    bool equal, less, lessOrEqual, greater, greaterOrEqual;
};

class TransformableCompare : public testing::TestWithParam<CompareCase> {};

TEST_P(TransformableCompare, LooksAtEveryPositionComponentAndNothingElse) {
    const CompareCase& c = GetParam();
    const Transformable a(c.a, {0, 0, 0});
    // b also differs from a in origin, rotation and scaling, so the Equal row passes only if these
    // are ignored.
    Transformable b(c.b, {1, 1, 1});
    b.rotate(45, static_cast<Axis>(7));
    b.setScaling(5, 5, 5);

    EXPECT_EQ(a == b, c.equal);
    EXPECT_EQ(a != b, !c.equal);
    EXPECT_EQ(a < b, c.less);
    EXPECT_EQ(a <= b, c.lessOrEqual);
    EXPECT_EQ(a > b, c.greater);
    EXPECT_EQ(a >= b, c.greaterOrEqual);
}

// The order is partial. < and > need all three components to agree, while <= and >= allow equal
// ones. (0, 0, 0) and (0, 0, 1) are therefore <= but neither < nor ==, and (0, 0, 0) and (1, -1,
// 0) satisfy none of the four. Do not replace a >= b by !(a < b).
INSTANTIATE_TEST_SUITE_P(
    Pairs, TransformableCompare,
    testing::Values(
        CompareCase{"Equal", {1, 2, 3}, {1, 2, 3}, true, false, true, false, true},
        CompareCase{"AllLess", {0, 0, 0}, {1, 1, 1}, false, true, true, false, false},
        CompareCase{"AllGreater", {1, 1, 1}, {0, 0, 0}, false, false, false, true, true},
        CompareCase{"Unordered", {0, 0, 0}, {1, -1, 0}, false, false, false, false, false},
        CompareCase{"OneComponentLess", {0, 0, 0}, {0, 0, 1}, false, false, true, false, false}),
    test::caseName<CompareCase>);

} // namespace
} // namespace kelo
