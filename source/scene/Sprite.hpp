#pragma once

#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstdint>

namespace kelo {

/// One rectangle of a sprite batch, as plain data: a sprite of size (w, h) at (x, y) covers
/// (x, y) to (x + w, y + h) before it turns, showing the atlas rectangle `rect` tinted, or the
/// frames of one of the batch's animations, the box every frame fits in spread over that size.
struct Sprite {
    /// The lower left corner, in the camera's units.
    glm::vec2 position{0.0f};
    /// The first key of the drawing order, as an image's z: greater depths are drawn first. It
    /// does not move the sprite.
    float depth = 0.0f;
    glm::vec2 size{0.0f};
    /// Degrees, counter-clockwise, about `origin`.
    float rotation = 0.0f;
    /// The pivot of the rotation, from the lower left corner, in the camera's units.
    glm::vec2 origin{0.0f};
    /// What of the batch's atlas, or of its page `page`, it shows.
    Atlas::Rect rect;
    /// Multiplied into every texel, alpha included, so that alpha fades the sprite.
    glm::vec4 tint{1.0f};
    /// Shows the picture mirrored left to right.
    bool mirrorHorizontally = false;
    /// Shows the picture mirrored top to bottom.
    bool mirrorVertically = false;
    /// Which of the batch's pages `rect` lies on: 0, the atlas the batch was made from, unless
    /// the batch was given more.
    std::uint16_t page = 0;
    /// The batch's animation it plays in place of `rect` and `page`, as
    /// `SpriteBatch::addAnimation` numbered it; 0 for none.
    std::uint32_t animation = 0;
    /// When the animation started, in milliseconds on the batch's clock.
    float start = 0.0f;
    /// How fast it plays: 2 is twice as fast, 0 holds the first frame.
    float rate = 1.0f;
};

} // namespace kelo
