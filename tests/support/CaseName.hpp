#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kelo::test {

/// A parameterised test's name: its row's `name`.
template <typename Row>
std::string caseName(const testing::TestParamInfo<Row>& info) {
    return info.param.name;
}

} // namespace kelo::test
