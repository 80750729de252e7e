#pragma once

#include <kelo/scene/Camera.hpp>

#include <optional>
#include <utility>

namespace kelo {

// No virtual destructor: held by value, never deleted through a Camera pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// The 2D camera: an orthographic view of an axis-aligned rectangle of the world plane, with a
/// roll about the axis perpendicular to it.
class View : public Camera {
public:
    /// `position` is the lower left corner of the visible rectangle, `dimension` its size.
    View(const glm::vec2& position, const glm::vec2& dimension, float near, float far);
    View(float x, float y, float width, float height, float near, float far);

    void setPosition(const glm::vec2& position);
    void setDimension(const glm::vec2& dimension);
    /// The depth range of the orthographic box.
    void setDistance(float near, float far);
    void move(const glm::vec2& offset);
    /// Roll in radians about the world origin.
    void setRoll(float angle);
    /// Adds `angle`, in radians, to the roll.
    void roll(float angle);

    /// Scales the visible rectangle by 1 / `factor` about the world point `about`, which stays
    /// where it shows: a factor over 1 zooms in.
    void zoom(float factor, const glm::vec2& about);
    /// Zooms about the centre of the visible rectangle.
    void zoom(float factor);
    /// Moves the picture by `pixels` of a window of `windowSize` pixels (x right, y down, as the
    /// cursor moves): the world point under the cursor before a drag is under it after the drag
    /// panned by the cursor's motion.
    void pan(const glm::vec2& pixels, const glm::vec2& windowSize);

    /// The world point shown at `pixel` of a window of `windowSize` pixels over which the view is
    /// drawn, the pixel measured from the top left corner, y down, as the cursor is.
    glm::vec2 toWorld(const glm::vec2& pixel, const glm::vec2& windowSize) const;
    /// The window pixel, from the top left corner, y down, where the world point `world` shows.
    glm::vec2 toWindow(const glm::vec2& world, const glm::vec2& windowSize) const;

    /// Moves the centre towards `target` as a camera that follows a player does: the gap halves
    /// every `halfLife` seconds, whatever the number of frames `seconds` is cut into; a half-life
    /// of 0 goes there at once. Also moves a shake on by `seconds`.
    void follow(const glm::vec2& target, float seconds, float halfLife);
    /// From now on, keeps the visible rectangle inside `low` to `high` (before the roll): on an
    /// axis where it is larger than the bounds, it is centred on them. Every move, zoom and pan
    /// is kept inside.
    void setBounds(const glm::vec2& low, const glm::vec2& high);
    /// Lets the view go anywhere again.
    void clearBounds();
    /// Shakes the picture by up to `amplitude` world units, fading to nothing over `seconds` of
    /// `follow` or `advance`; the position stays where it is, only the picture moves.
    void shake(float amplitude, float seconds);
    /// Moves a shake on by `seconds`, for a view that follows nothing.
    void advance(float seconds);
    /// Where a shake has moved the picture now.
    glm::vec2 shakeOffset() const;

    /// The centre of the visible rectangle, before the roll.
    glm::vec2 centre() const { return m_position + m_dimension / 2.0f; }
    /// The stored dimension, whether or not the projection is stale.
    const glm::vec2& dimension() const { return m_dimension; }
    /// The lower left corner of the visible rectangle, before the roll.
    const glm::vec2& position() const { return m_position; }

private:
    glm::mat4 computeView() const override;
    glm::mat4 computeProjection() const override;
    /// Moves the position so that the rectangle lies inside the bounds, if any.
    void keepInside();

    glm::vec2 m_position{0.0f};
    glm::vec2 m_dimension{0.0f};
    float m_roll = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
    std::optional<std::pair<glm::vec2, glm::vec2>> m_bounds;
    float m_shakeAmplitude = 0.0f;
    float m_shakeLength = 0.0f; // seconds
    float m_shakeTime = 0.0f;   // seconds into the shake
};
#pragma GCC diagnostic pop

} // namespace kelo
