#include <kelo/engine/quad_texel.hpp>

#include <algorithm>
#include <cmath>

namespace kelo {

std::optional<glm::vec2> quad_coordinates(glm::vec2 origin, glm::vec2 across, glm::vec2 up,
                                          glm::vec2 point) {
    const glm::vec2 d = point - origin;
    const float det = across.x * up.y - across.y * up.x;
    if (det == 0.0f) {
        return std::nullopt;
    }
    const glm::vec2 at((d.x * up.y - d.y * up.x) / det, (across.x * d.y - across.y * d.x) / det);
    // Written so that a NaN falls outside.
    if (!(at.x >= 0.0f && at.x < 1.0f && at.y >= 0.0f && at.y < 1.0f)) {
        return std::nullopt;
    }
    return at;
}

std::size_t nearest_texel(std::size_t first, std::size_t count, float at) {
    // `at` lies in [0, 1): the floor is a small count, and 1 - u after a mirror may reach count.
    const auto offset = static_cast<std::size_t>(std::floor(at * static_cast<float>(count)));
    return first + std::min(offset, count == 0 ? 0 : count - 1);
}

} // namespace kelo
