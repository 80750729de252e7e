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
    /// Four unsigned bytes in the room of one float, read as a vec4 of 0 to 1 each: a colour
    /// at a quarter of the size.
    Bytes4 = 0x84,
};

/// The floats of room an attribute takes.
std::size_t floats(Value value);

/// Floats per vertex of a layout.
std::size_t weight(const std::list<Value>& layout);

} // namespace kelo::layout
