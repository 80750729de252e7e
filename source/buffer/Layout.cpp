#include <kelo/buffer/Layout.hpp>

namespace kelo::layout {

std::size_t weight(const std::list<Value>& layout) {
    int floats = 0;
    for (const Value value : layout) {
        floats += value;
    }
    return static_cast<std::size_t>(floats);
}

} // namespace kelo::layout
