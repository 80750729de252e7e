#include <kelo/scene/Walkaround.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>

namespace kelo {

Walkaround::Walkaround() : Walkaround(glm::vec3(0.0f, 0.0f, 3.0f), 70.0, 1.0, 0.1f, 100.0) {}

Walkaround::Walkaround(const glm::vec3& position, double fov, double ratio, double near, double far)
    : m_position(position), m_fov(fov), m_ratio(ratio), m_near(near), m_far(far) {
    update(StaleView | StaleProjection);
}

void Walkaround::setPosition(const glm::vec3& position) {
    m_position = position;
    m_pending |= StaleView;
}

void Walkaround::setPitch(double pitch) {
    m_pitch = pitch;
    m_pending |= StaleView;
}

void Walkaround::setYaw(double yaw) {
    m_yaw = yaw;
    m_pending |= StaleView;
}

void Walkaround::setRoll(double roll) {
    m_roll = std::fmod(roll, 360.0);
    m_pending |= StaleView;
}

void Walkaround::setRatio(double ratio) {
    m_ratio = ratio;
    m_pending |= StaleProjection;
}

void Walkaround::setDistance(double near, double far) {
    m_near = near;
    m_far = far;
    m_pending |= StaleProjection;
}

void Walkaround::move(const glm::vec3& offset) {
    m_position += offset;
    m_pending |= StaleView;
}

void Walkaround::rotate(const glm::vec3& angles) {
    m_pitch += angles.x;
    m_yaw += angles.y;
    m_roll += angles.z;
    m_pending |= StaleView;
}

const glm::mat4& Walkaround::view() const {
    update(0);
    return m_view;
}

const glm::mat4& Walkaround::projection() const {
    update(0);
    return m_projection;
}

void Walkaround::update(unsigned char flags) const {
    m_pending |= flags;
    if (m_pending == 0) {
        return;
    }
    if (m_pending & StaleView) {
        const double pitch = glm::radians(m_pitch);
        const double yaw = glm::radians(m_yaw);
        const glm::vec3 front(std::cos(yaw) * std::cos(pitch), std::sin(pitch),
                              std::sin(yaw) * std::cos(pitch));
        // Straight up or down, cos(pitch) is a tiny number but not zero, as no double is exactly
        // pi / 2: the cross product keeps the yaw's own right vector and normalises without NaN.
        const glm::vec3 right = glm::normalize(glm::cross(front, glm::vec3(0.0f, 1.0f, 0.0f)));
        const glm::vec3 up = glm::normalize(glm::cross(right, front));
        const float roll = static_cast<float>(glm::radians(m_roll));
        m_up = glm::mat3(glm::rotate(glm::mat4(1.0f), roll, front)) * up;
        m_view = glm::lookAt(m_position, m_position + front, m_up);
    }
    if (m_pending & StaleProjection) {
        m_projection = glm::mat4(glm::perspective(glm::radians(m_fov), m_ratio, m_near, m_far));
    }
    m_pending = 0;
}

} // namespace kelo
