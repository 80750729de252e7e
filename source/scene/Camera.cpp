/*
 * Refreshes stale matrices on read: both getters call update with 0, which adds no flag of its
 * own.
 */
#include <kelo/scene/Camera.hpp>

namespace kelo {

const glm::mat4& Camera::view() const {
    update(0);
    return m_view;
}

const glm::mat4& Camera::projection() const {
    update(0);
    return m_projection;
}

void Camera::update(unsigned char flags) const {
    m_pending |= flags;
    if (m_pending == 0) {
        return;
    }
    if (m_pending & StaleView) {
        m_view = computeView();
    }
    if (m_pending & StaleProjection) {
        m_projection = computeProjection();
    }
    // Cleared last, so a computation that throws stays pending for the next read.
    m_pending = 0;
}

} // namespace kelo
