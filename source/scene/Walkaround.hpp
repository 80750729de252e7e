#pragma once

#include <kelo/scene/Camera.hpp>
#include <kelo/scene/Perspective.hpp>

namespace kelo {

// No virtual destructor: held by value, never deleted through a Camera pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// A first-person perspective camera: an eye and its pitch, yaw and roll, in degrees. The
/// orientation depends on the three angles alone, however often the view is refreshed.
class Walkaround : public Camera {
public:
    /// At (0, 0, 3), 70 degrees of field of view, ratio 1, distances 0.1 to 100.
    Walkaround();
    /// Looks along -Z: pitch 0, yaw -90, roll 0.
    Walkaround(const glm::vec3& position, double fov, double ratio, double near, double far);

    void setPosition(const glm::vec3& position);
    /// Not limited: at exactly ±90 the camera looks straight up or down, its right vector given by
    /// the yaw.
    void setPitch(double pitch);
    void setYaw(double yaw);
    /// Stored modulo 360, keeping the sign of `roll`.
    void setRoll(double roll);
    /// Width over height.
    void setRatio(double ratio);
    void setDistance(double near, double far);
    /// Moves the eye along the world axes, whatever the camera looks at.
    void move(const glm::vec3& offset);
    /// Adds to pitch, yaw and roll, in the x, y and z components.
    void rotate(const glm::vec3& angles);

private:
    glm::mat4 computeView() const override;
    glm::mat4 computeProjection() const override;

    glm::vec3 m_position{0.0f};
    mutable glm::vec3 m_up{0.0f, 1.0f, 0.0f}; // as computed by the last view refresh
    double m_pitch = 0.0;
    double m_yaw = -90.0;
    double m_roll = 0.0;
    Perspective m_perspective;
};
#pragma GCC diagnostic pop

} // namespace kelo
