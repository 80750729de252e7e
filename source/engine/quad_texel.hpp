#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <optional>

namespace kelo {

/// Where `point` lies on the quadrilateral from `origin` along the edges `across` and `up`, as
/// the fractions (u, v) of each edge, both from 0 up to but not including 1; none outside it or
/// when the quadrilateral is flat. What a pick inverts a draw's corners with.
std::optional<glm::vec2> quad_coordinates(glm::vec2 origin, glm::vec2 across, glm::vec2 up,
                                          glm::vec2 point);

/// The texel nearest the fraction `at` of a run of `count` texels from `first`, as a texture's
/// nearest filtering takes it: `first` + floor(at × count), kept inside the run.
std::size_t nearest_texel(std::size_t first, std::size_t count, float at);

} // namespace kelo
