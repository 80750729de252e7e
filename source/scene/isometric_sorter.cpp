#include <kelo/scene/isometric_sorter.hpp>

#include <kelo/scene/Image.hpp>

#include <functional>

namespace kelo {

bool isometric_sorter::operator()(const Image& a, const Image& b) const {
    const Transformable& first = a.transformation();
    const Transformable& second = b.transformation();
    if (first.z() != second.z()) {
        return first.z() > second.z();
    }
    if (first.y() != second.y()) {
        return first.y() > second.y();
    }
    if (first.x() != second.x()) {
        return first.x() > second.x();
    }
    // Raw pointers from unrelated objects are only totally ordered through std::greater.
    return std::greater<const Image*>()(&a, &b);
}

} // namespace kelo
