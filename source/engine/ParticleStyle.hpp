#pragma once

#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <vector>

namespace kelo {

/// How the particles of one `Particles` group look and move: each is born with values drawn
/// within these ranges, then follows a closed form of its age alone.
struct ParticleStyle {
    /// The picture every particle shows, of the group's atlas.
    Atlas::Rect rect;
    /// Seconds a particle lives, and how far either way a particle's own may differ.
    float lifetime = 1.0f;
    float lifetimeSpread = 0.0f;
    /// World units a second at birth, and the spread either way.
    float speed = 50.0f;
    float speedSpread = 0.0f;
    /// The direction of flight in degrees, counter-clockwise from +x, and the width of the cone
    /// about it that births spread over (360: every way).
    float direction = 90.0f;
    float cone = 360.0f;
    /// World units a second squared, added to every particle's velocity as it ages.
    glm::vec2 acceleration{0.0f, 0.0f};
    /// Side of the square a particle covers at birth and at death, in world units; linear
    /// between.
    float sizeAtBirth = 8.0f;
    float sizeAtDeath = 8.0f;
    /// Degrees a second a particle turns, and the spread either way.
    float spin = 0.0f;
    float spinSpread = 0.0f;
    /// The tint over a particle's life, stops spaced evenly from birth to death, blended
    /// linearly between: white fading out by default. At most 256 stops.
    std::vector<glm::vec4> colours{glm::vec4(1.0f), glm::vec4(1.0f, 1.0f, 1.0f, 0.0f)};
};

} // namespace kelo
