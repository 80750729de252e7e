/*
 * Orders images back to front by comparing three integer keys per position and falls back on their
 * addresses at equal positions.
 */
#include <kelo/scene/isometric_sorter.hpp>

#include <kelo/scene/Image.hpp>

#include <functional>
#include <tuple>

namespace kelo {

bool isometric_sorter::operator()(const Image& a, const Image& b) const {
    const Transformable& first = a.transformation();
    const Transformable& second = b.transformation();
    const auto key = [](const Transformable& place) {
        return std::make_tuple(isometric_key(place.z()), isometric_key(place.y()),
                               isometric_key(place.x()));
    };
    const auto keys = key(first);
    const auto others = key(second);
    // Tuples compare from left to right, so y counts only at equal z, and x only at equal z and y:
    // z 5 ranks before z 2 whatever the rest.
    if (keys != others) {
        return keys < others;
    }
    // Raw pointers from unrelated objects are only totally ordered through std::greater.
    return std::greater<const Image*>()(&a, &b);
}

} // namespace kelo
