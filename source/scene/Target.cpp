#include <kelo/scene/Target.hpp>

#include <glm/gtc/matrix_transform.hpp>

namespace kelo {
namespace {

const glm::vec3 xAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 yAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 zAxis(0.0f, 0.0f, 1.0f);

} // namespace

Target::Target(const glm::vec3& position, const glm::vec3& target, double fov, double near,
               double far)
    : m_position(position), m_target(target), m_fov(fov), m_near(near), m_far(far) {
    update(StaleView | StaleProjection);
}

void Target::setPosition(double x, double y, double z) {
    m_position = glm::vec3(x, y, z);
    m_pending |= StaleView;
}

void Target::setTarget(double x, double y, double z) {
    m_target = glm::vec3(x, y, z);
    m_pending |= StaleView;
}

void Target::setRotation(double x, double y, double z) {
    m_rotation = glm::vec3(x, y, z);
    m_pending |= StaleView;
}

void Target::setFov(double fov) {
    m_fov = fov;
    m_pending |= StaleProjection;
}

void Target::setRatio(double ratio) {
    m_ratio = ratio;
    m_pending |= StaleProjection;
}

void Target::setViewDistance(double near, double far) {
    m_near = near;
    m_far = far;
    m_pending |= StaleProjection;
}

void Target::move(const glm::vec3& offset) {
    m_position += offset;
    m_pending |= StaleView;
}

void Target::rotate(const glm::vec3& angles) {
    m_rotation += angles;
    m_view = glm::rotate(m_view, glm::radians(angles.x), xAxis);
    m_view = glm::rotate(m_view, glm::radians(angles.y), yAxis);
    m_view = glm::rotate(m_view, glm::radians(angles.z), zAxis);
}

const glm::mat4& Target::view() const {
    update(0);
    return m_view;
}

const glm::mat4& Target::projection() const {
    update(0);
    return m_projection;
}

void Target::update(unsigned char flags) const {
    m_pending |= flags;
    if (m_pending == 0) {
        return;
    }
    if (m_pending & StaleView) {
        m_view = glm::lookAt(m_position, m_target, yAxis);
        m_view = glm::rotate(m_view, glm::radians(m_rotation.x), xAxis);
        m_view = glm::rotate(m_view, glm::radians(m_rotation.y), yAxis);
        m_view = glm::rotate(m_view, glm::radians(m_rotation.z), zAxis);
    }
    if (m_pending & StaleProjection) {
        m_projection = glm::mat4(glm::perspective(glm::radians(m_fov), m_ratio, m_near, m_far));
    }
    m_pending = 0;
}

} // namespace kelo
