/*
 * Compares two 4 × 4 matrices element by element and, when they differ, builds a message showing
 * both side by side.
 */
#pragma once

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace kelo::test {

/// Whether every element of `actual` is within `tolerance` of `expected`; shows both otherwise.
inline testing::AssertionResult matrixNear(const glm::mat4& actual, const glm::mat4& expected,
                                           float tolerance = 1e-5f) {
    // Equal infinities count as different too, since their difference is NaN.
    bool near = true;
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            // Written so that NaN fails.
            near = near && std::abs(actual[column][row] - expected[column][row]) <= tolerance;
        }
    }
    if (near) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult result = testing::AssertionFailure();
    result << "matrices differ by more than " << tolerance << " (rows: actual | expected)";
    // glm indexes by column first, so the outer loop runs over rows here to print each matrix as
    // it is written on paper.
    for (int row = 0; row < 4; ++row) {
        result << "\n ";
        for (int column = 0; column < 4; ++column) {
            result << ' ' << actual[column][row];
        }
        result << " |";
        for (int column = 0; column < 4; ++column) {
            result << ' ' << expected[column][row];
        }
    }
    return result;
}

} // namespace kelo::test
