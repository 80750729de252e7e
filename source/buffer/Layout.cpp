/*
 * Sizes vertex attributes in floats: a layout of Vec3 and Bytes4 weighs 3 + 1 = 4.
 */
#include <kelo/buffer/Layout.hpp>

namespace kelo::layout {

std::size_t floats(Value value) {
    return value == Bytes4 ? 1 : value;
}

std::size_t weight(const std::list<Value>& layout) {
    std::size_t total = 0;
    for (const Value value : layout) {
        total += floats(value);
    }
    return total;
}

} // namespace kelo::layout
