#pragma once

#include <kelo/buffer/Layout.hpp>
#include <kelo/engine/Counter.hpp>
#include <kelo/engine/Primitived.hpp>

#include <list>

namespace kelo {

/// Ties the fixed geometry `G` to the primitive it is drawn with and to its vertex attributes.
template <class G, Primitive_t P, layout::Value... V>
class Static_Geometry : public Primitived<P> {
public:
    /// The vertex attributes `V`, attribute 0 first.
    static std::list<layout::Value> Layout() { return Counter<layout::Value>::Count<V...>(); }
};

} // namespace kelo
