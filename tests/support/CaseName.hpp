#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kelo::test {

/// A parameterised test's name: its row's `name`, each character a test's name cannot hold
/// (anything but letters, digits and '_') written as '_'.
template <typename Row>
std::string caseName(const testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
    }
    return name;
}

} // namespace kelo::test
