#include <kelo/scene/isometric_sorter.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kelo {
namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// In drawing order: greater first, the infinities at the ends of the numbers, NaN of either sign
// after them all.
TEST(IsometricKey, RanksEveryFloatGreatestFirstAndNaNLast) {
    const std::vector<float> ordered = {Infinity, std::numeric_limits<float>::max(),
                                        1.5f,     std::numeric_limits<float>::denorm_min(),
                                        0.0f,     -std::numeric_limits<float>::denorm_min(),
                                        -1.5f,    std::numeric_limits<float>::lowest(),
                                        -Infinity};
    for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(isometric_key(ordered[i]), isometric_key(ordered[i + 1])) << ordered[i];
    }
    for (const float number : ordered) {
        EXPECT_LT(isometric_key(number), isometric_key(NaN)) << number;
        EXPECT_LT(isometric_key(number), isometric_key(-NaN)) << number;
    }
}

TEST(IsometricKey, TiesExactlyWhereNumbersAreEqual) {
    EXPECT_EQ(isometric_key(-0.0f), isometric_key(0.0f));
    EXPECT_EQ(isometric_key(NaN), isometric_key(-NaN));
    EXPECT_EQ(isometric_key(std::nanf("7")), isometric_key(NaN));
    EXPECT_NE(isometric_key(1.0f), isometric_key(std::nextafter(1.0f, 2.0f)));
}

// What a sort needs of it: a strict weak order, so that sorting floats with NaN among them ends
// and leaves them in order.
TEST(IsometricKey, SortsFloatsWithNaNAmongThem) {
    std::vector<float> values = {3.0f, NaN, -Infinity, 0.0f, NaN, 7.0f, -0.0f, Infinity, -2.0f};
    std::sort(values.begin(), values.end(),
              [](float a, float b) { return isometric_key(a) < isometric_key(b); });
    EXPECT_EQ(values[0], Infinity);
    EXPECT_EQ(values[1], 7.0f);
    EXPECT_EQ(values[6], -Infinity);
    EXPECT_TRUE(std::isnan(values[7]) && std::isnan(values[8]));
}

} // namespace
} // namespace kelo
