#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

namespace kelo::layout {

/// One vertex attribute, valued by the number of floats it takes.
enum Value : std::uint8_t {
    Vec1 = 1,
    Vec2 = 2,
    Vec3 = 3,
    Vec4 = 4,
};

/// Floats per vertex of a layout.
std::size_t weight(const std::list<Value>& layout);

} // namespace kelo::layout
