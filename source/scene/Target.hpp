#pragma once

#include <kelo/scene/Camera.hpp>
#include <kelo/scene/Perspective.hpp>

namespace kelo {

// No virtual destructor: held by value, never deleted through a Camera pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// A perspective camera looking from a position at a fixed point, turned by an extra rotation
/// after the look-at. Angles are in degrees.
class Target : public Camera {
public:
    Target(const glm::vec3& position, const glm::vec3& target, double fov, double near, double far);

    void setPosition(double x, double y, double z);
    /// The point looked at.
    void setTarget(double x, double y, double z);
    /// The extra rotation about X, Y and Z, applied in that order after the look-at.
    void setRotation(double x, double y, double z);
    /// Vertical field of view.
    void setFov(double fov);
    /// Width over height.
    void setRatio(double ratio);
    void setViewDistance(double near, double far);
    /// Moves the eye; the camera keeps looking at the target point.
    void move(const glm::vec3& offset);
    /// Adds to the extra rotation and turns the cached view matrix at once, without marking it;
    /// a later refresh rebuilds it from the look-at and the whole rotation.
    void rotate(const glm::vec3& angles);

private:
    glm::mat4 computeView() const override;
    glm::mat4 computeProjection() const override;

    glm::vec3 m_position{0.0f};
    glm::vec3 m_target{0.0f};
    glm::vec3 m_rotation{0.0f};
    Perspective m_perspective;
};
#pragma GCC diagnostic pop

} // namespace kelo
