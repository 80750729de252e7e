#pragma once

#include <glm/glm.hpp>

namespace kelo {

/// How a shape of a `ShapeBatch` is drawn: its colour, filled or outlined, where it lies and
/// where it stands in the order.
struct ShapeStyle {
    /// The ends of a line.
    enum class Cap {
        Butt,   ///< square, at the end points
        Round,  ///< half a circle past each end
        Square, ///< square, half the width past each end
    };
    /// Where the shape's coordinates are.
    enum class Space {
        World,  ///< the camera's units, sorted in isometric order with the batch's other world
                ///< shapes
        Screen, ///< the target's pixels from its top left corner, y down, over every world shape
    };

    /// Straight alpha; the edge's coverage multiplies the alpha.
    glm::vec4 colour{1.0f};
    /// For a rectangle, an ellipse or a polygon: 0 fills it, a positive width draws only its
    /// outline, a band that wide centred on the edge. Lines and polylines take their own width.
    float outline = 0.0f;
    /// A line's ends; a polyline's are round, as its joins.
    Cap cap = Cap::Butt;
    Space space = Space::World;
    /// The order's first key, as a sprite's: greater depths are drawn first. It does not move
    /// the shape.
    float depth = 0.0f;
};

} // namespace kelo
