#include <kelo/scene/isometric_sorter.hpp>

#include <kelo/scene/Image.hpp>

#include <cmath>
#include <functional>

namespace kelo {
namespace {

/// Below zero when `a` comes first by one coordinate (the greater value), above when `b` does.
/// A NaN comes before every number and level with another NaN, so that the order stays a strict
/// total order, which the groups' trees need, whatever the coordinates.
int rank(float a, float b) {
    const bool nanA = std::isnan(a);
    const bool nanB = std::isnan(b);
    if (nanA || nanB) {
        return static_cast<int>(nanB) - static_cast<int>(nanA);
    }
    return static_cast<int>(a < b) - static_cast<int>(a > b);
}

} // namespace

bool isometric_sorter::operator()(const Image& a, const Image& b) const {
    const Transformable& first = a.transformation();
    const Transformable& second = b.transformation();
    if (const int order = rank(first.z(), second.z()); order != 0) {
        return order < 0;
    }
    if (const int order = rank(first.y(), second.y()); order != 0) {
        return order < 0;
    }
    if (const int order = rank(first.x(), second.x()); order != 0) {
        return order < 0;
    }
    // Raw pointers from unrelated objects are only totally ordered through std::greater.
    return std::greater<const Image*>()(&a, &b);
}

} // namespace kelo
