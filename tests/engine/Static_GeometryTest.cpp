/*
 * Checks the vertex data, attribute layout and primitive type of the static quad geometries, and
 * the type-list counter used for layouts. One parameterized fixture runs the same two tests on
 * each geometry, reached through function pointers in a case record. The counter tests stand apart
 * and share no state with them.
 */
#include <kelo/engine/Static_Geometry.hpp>

#include <kelo/engine/Plane.hpp>
#include <kelo/engine/Quads.hpp>

#include "support/CaseName.hpp"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace kelo {
namespace {

using layout::Value;

struct GeometryCase {
    const char* name;
    const std::vector<float>& (*vertices)();
    std::list<Value> (*layout)();
    Primitive_t (*primitive)();
    float low, high; // the corners' smallest and largest coordinate
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// GeometryCase; without it, failures would print the record's raw bytes.
void PrintTo(const GeometryCase& geometry, std::ostream* out) {
    *out << geometry.name;
}

class StaticGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(StaticGeometry, IsOneQuadOfTwoVec2Attributes) {
    const GeometryCase& geometry = GetParam();
    EXPECT_EQ(geometry.primitive(), static_cast<GLenum>(GL_QUADS));
    const std::list<Value> attributes = geometry.layout();
    EXPECT_EQ(attributes, (std::list<Value>{layout::Vec2, layout::Vec2}));
    EXPECT_EQ(geometry.vertices().size() / layout::weight(attributes), 4u);
    // Two calls must yield the same object, so a reference kept by a caller refers to shared
    // storage.
    EXPECT_EQ(&geometry.vertices(), &geometry.vertices());
}

// Each corner is a distinct corner of the square, the texture coordinate runs from (0, 0) at the
// smallest corner to (1, 1) at the largest, and the corners go counter-clockwise.
TEST_P(StaticGeometry, MapsTheSquareOntoTheWholeTextureCounterClockwise) {
    const GeometryCase& geometry = GetParam();
    const std::vector<float>& v = geometry.vertices();
    // Fatal on purpose: the loop below indexes up to v[15].
    ASSERT_EQ(v.size(), 16u);
    const float span = geometry.high - geometry.low;
    std::set<std::pair<float, float>> corners;
    float doubleArea = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) {
        const float* corner = &v[4 * i];
        // The modulo pairs the last corner with the first, closing the outline for the area sum.
        const float* next = &v[4 * ((i + 1) % 4)];
        EXPECT_TRUE(corner[0] == geometry.low || corner[0] == geometry.high) << "vertex " << i;
        EXPECT_TRUE(corner[1] == geometry.low || corner[1] == geometry.high) << "vertex " << i;
        // For Plane, x = -1 gives 0 / 2 = 0 and x = 1 gives 2 / 2 = 1, both exact in float.
        EXPECT_EQ(corner[2], (corner[0] - geometry.low) / span) << "vertex " << i;
        EXPECT_EQ(corner[3], (corner[1] - geometry.low) / span) << "vertex " << i;
        corners.insert({corner[0], corner[1]});
        // Shoelace formula: the sum is twice the signed area, positive for counter-clockwise
        // order.
        doubleArea += corner[0] * next[1] - next[0] * corner[1];
    }
    // The set drops duplicates, so a repeated corner leaves fewer than four.
    EXPECT_EQ(corners.size(), 4u);
    // Plane has span 2 and expects 8, Quads has span 1 and expects 2; clockwise corners would give
    // the negative.
    EXPECT_EQ(doubleArea, 2.0f * span * span);
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, StaticGeometry,
    testing::Values(GeometryCase{"Plane", Plane::Vertices, Plane::Layout, Plane::Primitive, -1, 1},
                    GeometryCase{"Quads", Quads::Vertices, Quads::Layout, Quads::Primitive, 0, 1}),
    test::caseName<GeometryCase>);

TEST(Counter, KeepsThePackOrder) {
    using layout::Vec1, layout::Vec2, layout::Vec3, layout::Vec4;
    // The extra parentheses keep the macro from splitting its arguments at the template commas.
    EXPECT_EQ((Counter<Value>::Count<Vec3, Vec1, Vec4, Vec2>()),
              (std::list<Value>{Vec3, Vec1, Vec4, Vec2}));
    EXPECT_EQ((Static_Geometry<void, Quadrilaterals, Vec4, Vec1>::Layout()),
              (std::list<Value>{Vec4, Vec1}));
}

TEST(Counter, AppendsToTheListItIsGiven) {
    std::list<Value> list{layout::Vec1};
    const std::list<Value> copy = Counter<Value>::Count<layout::Vec2, layout::Vec3>(list);
    const std::list<Value> expected{layout::Vec1, layout::Vec2, layout::Vec3};
    // The argument itself must grow, not just the returned list.
    EXPECT_EQ(list, expected);
    EXPECT_EQ(copy, expected);
}

} // namespace
} // namespace kelo
