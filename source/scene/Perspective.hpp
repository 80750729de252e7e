#pragma once

#include <glm/glm.hpp>

namespace kelo {

/// The projection of a perspective camera, as plain data: the vertical field of view in degrees,
/// width over height, and the clipping distances.
struct Perspective {
    double fov = 0.0;
    double ratio = 1.0;
    double near = 0.0;
    double far = 0.0;

    /// The projection matrix, computed in double precision and stored in single.
    glm::mat4 matrix() const;
};

} // namespace kelo
