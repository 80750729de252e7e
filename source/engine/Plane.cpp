#include <kelo/engine/Plane.hpp>

namespace kelo {

const std::vector<float> Plane::_Vertices = {
    // clang-format off
    -1.0f, -1.0f, 0.0f, 0.0f,
    1.0f, -1.0f, 1.0f, 0.0f,
    1.0f, 1.0f, 1.0f, 1.0f,
    -1.0f, 1.0f, 0.0f, 1.0f,
    // clang-format on
};

} // namespace kelo
