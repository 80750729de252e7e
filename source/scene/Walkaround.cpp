/*
 * Flies a perspective camera freely, its direction given by pitch, yaw and roll in degrees.
 * Position and angles feed the view, the ratio and the clipping distances the projection, and each
 * change marks only the matrix it feeds. The direction and the up vector are derived from the
 * angles whenever computeView runs.
 */
#include <kelo/scene/Walkaround.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace kelo {

Walkaround::Walkaround() : Walkaround(glm::vec3(0.0f, 0.0f, 3.0f), 70.0, 1.0, 0.1f, 100.0) {}

Walkaround::Walkaround(const glm::vec3& position, double fov, double ratio, double near, double far)
    : m_position(position), m_perspective{fov, ratio, near, far} {
    update(StaleView | StaleProjection);
}

void Walkaround::setPosition(const glm::vec3& position) {
    m_position = position;
    mark(StaleView);
}

void Walkaround::setPitch(double pitch) {
    m_pitch = pitch;
    mark(StaleView);
}

void Walkaround::setYaw(double yaw) {
    m_yaw = yaw;
    mark(StaleView);
}

void Walkaround::setRoll(double roll) {
    // The remainder keeps the sign: 725 becomes 5 and -370 becomes -10.
    m_roll = std::fmod(roll, 360.0);
    mark(StaleView);
}

void Walkaround::setRatio(double ratio) {
    m_perspective.ratio = ratio;
    mark(StaleProjection);
}

void Walkaround::setDistance(double near, double far) {
    m_perspective.near = near;
    m_perspective.far = far;
    mark(StaleProjection);
}

void Walkaround::move(const glm::vec3& offset) {
    // The offset is along the world's axes, whichever way the camera looks.
    m_position += offset;
    mark(StaleView);
}

void Walkaround::rotate(const glm::vec3& angles) {
    m_pitch += angles.x;
    m_yaw += angles.y;
    m_roll += angles.z;
    mark(StaleView);
}

glm::mat4 Walkaround::computeView() const {
    const double pitch = glm::radians(m_pitch);
    const double yaw = glm::radians(m_yaw);
    // Of length 1 for any angles. With pitch 0, a yaw of 0 looks along +X and one of -90 along -Z.
    const glm::vec3 front(std::cos(yaw) * std::cos(pitch), std::sin(pitch),
                          std::sin(yaw) * std::cos(pitch));
    // Straight up or down, cos(pitch) is a tiny number but not zero, as no double is exactly
    // pi / 2: the cross product keeps the yaw's own right vector and normalises without NaN.
    const glm::vec3 right = glm::normalize(glm::cross(front, glm::vec3(0.0f, 1.0f, 0.0f)));
    const glm::vec3 up = glm::normalize(glm::cross(right, front));
    const float roll = static_cast<float>(glm::radians(m_roll));
    // A positive roll leans the up vector towards the right one, reaching it at 90 degrees. The
    // turn is about the line of sight, so the direction looked in does not change.
    m_up = glm::mat3(glm::rotate(glm::mat4(1.0f), roll, front)) * up;
    return glm::lookAt(m_position, m_position + front, m_up);
}

glm::mat4 Walkaround::computeProjection() const {
    return m_perspective.matrix();
}

} // namespace kelo
