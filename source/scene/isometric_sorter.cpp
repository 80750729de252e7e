#include <kelo/scene/isometric_sorter.hpp>

#include <kelo/scene/Image.hpp>

#include <bit>
#include <cmath>
#include <functional>
#include <tuple>

namespace kelo {

std::uint32_t isometric_key(float coordinate) {
    if (std::isnan(coordinate)) {
        return 0xffffffffu;
    }
    // Adding 0 turns -0 into 0. The bits of a float, the sign bit flipped for positives and all
    // of them for negatives, grow with the number; flipped again, they fall with it.
    const auto bits = std::bit_cast<std::uint32_t>(coordinate + 0.0f);
    const std::uint32_t rising = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return ~rising;
}

bool isometric_sorter::operator()(const Image& a, const Image& b) const {
    const Transformable& first = a.transformation();
    const Transformable& second = b.transformation();
    const auto key = [](const Transformable& place) {
        return std::make_tuple(isometric_key(place.z()), isometric_key(place.y()),
                               isometric_key(place.x()));
    };
    const auto keys = key(first);
    const auto others = key(second);
    if (keys != others) {
        return keys < others;
    }
    // Raw pointers from unrelated objects are only totally ordered through std::greater.
    return std::greater<const Image*>()(&a, &b);
}

} // namespace kelo
