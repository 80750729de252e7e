#pragma once

#include <kelo/scene/Camera.hpp>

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

    /// The stored dimension, whether or not the projection is stale.
    const glm::vec2& dimension() const { return m_dimension; }
    /// The lower left corner of the visible rectangle, before the roll.
    const glm::vec2& position() const { return m_position; }

private:
    glm::mat4 computeView() const override;
    glm::mat4 computeProjection() const override;

    glm::vec2 m_position{0.0f};
    glm::vec2 m_dimension{0.0f};
    float m_roll = 0.0f;
    float m_near = 0.0f;
    float m_far = 0.0f;
};
#pragma GCC diagnostic pop

} // namespace kelo
