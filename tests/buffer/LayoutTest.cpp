/*
 * Checks that the weight of a vertex layout is the sum of its attributes' sizes, counted in
 * floats.
 */
#include <kelo/buffer/Layout.hpp>

#include <gtest/gtest.h>

namespace kelo::layout {
namespace {

struct WeightCase {
    std::list<Value> layout;
    std::size_t floats;
};

class LayoutWeight : public testing::TestWithParam<WeightCase> {};

TEST_P(LayoutWeight, SumsTheFloatsOfEachAttribute) {
    EXPECT_EQ(weight(GetParam().layout), GetParam().floats);
}

// Four bytes take the room of one float, so the last row is 2 + 1 + 4 = 7.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutWeight,
                         testing::Values(WeightCase{{}, 0}, WeightCase{{Vec2, Vec2}, 4},
                                         WeightCase{{Vec1, Vec3, Vec4, Vec4}, 12},
                                         WeightCase{{Vec2, Bytes4, Vec4}, 7}));

} // namespace
} // namespace kelo::layout
