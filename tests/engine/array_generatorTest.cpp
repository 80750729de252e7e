/*
 * Checks that array_generator's vector counts up from 0 in the element type asked for.
 */
#include <kelo/engine/array_generator.hpp>

#include <gtest/gtest.h>

#include <numeric>

namespace kelo {
namespace {

TEST(ArrayGenerator, HoldsEachIndexInOrder) {
    std::vector<int> expected(32);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(static_cast<const std::vector<int>&>(array_generator<int, 32>()), expected);
    EXPECT_EQ(static_cast<const std::vector<float>&>(array_generator<float, 3>()),
              (std::vector<float>{0.0f, 1.0f, 2.0f}));
    // A count of zero is valid and gives an empty vector.
    EXPECT_TRUE((array_generator<int, 0>().empty()));
}

} // namespace
} // namespace kelo
