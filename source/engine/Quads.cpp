#include <kelo/engine/Quads.hpp>

namespace kelo {

const std::vector<float> Quads::_Vertices = {
    // clang-format off
    0.0f, 0.0f, 0.0f, 0.0f,
    1.0f, 0.0f, 1.0f, 0.0f,
    1.0f, 1.0f, 1.0f, 1.0f,
    0.0f, 1.0f, 0.0f, 1.0f,
    // clang-format on
};

} // namespace kelo
