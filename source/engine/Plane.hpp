#pragma once

#include <kelo/engine/Static_Geometry.hpp>

#include <vector>

namespace kelo {

/// The quad that covers the whole screen in normalized device coordinates, (-1, -1) to (1, 1).
/// Drawn as one quadrilateral (`quad_primitive()`); attribute 0 is the position, attribute 1 the
/// texture coordinate.
class Plane : public Static_Geometry<Plane, Quadrilaterals, layout::Vec2, layout::Vec2> {
public:
    Plane() = delete;

    /// The four corners, counter-clockwise, as position x, y then texture coordinate u, v.
    static const std::vector<float>& Vertices() { return _Vertices; }

private:
    static const std::vector<float>
        _Vertices; // NOLINT(bugprone-reserved-identifier): its given name
};

} // namespace kelo
