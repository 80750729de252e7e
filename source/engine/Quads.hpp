#pragma once

#include <kelo/engine/Static_Geometry.hpp>

#include <vector>

namespace kelo {

/// The unit quad, (0, 0) to (1, 1), that each image's model matrix scales and places.
/// Drawn as one quadrilateral (`quad_primitive()`); attribute 0 is the position, attribute 1 the
/// texture coordinate.
class Quads : public Static_Geometry<Quads, Quadrilaterals, layout::Vec2, layout::Vec2> {
public:
    Quads() = delete;

    /// The four corners, counter-clockwise, as position x, y then texture coordinate u, v.
    static const std::vector<float>& Vertices() { return _Vertices; }

private:
    static const std::vector<float>
        _Vertices; // NOLINT(bugprone-reserved-identifier): its given name
};

} // namespace kelo
