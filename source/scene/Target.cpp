/*
 * Aims a perspective camera at a fixed point, with a further rotation on top. The setters store a
 * component and mark the matrix that depends on it; computeView and computeProjection build the
 * matrices from the stored values. Only rotate works on the cached view itself.
 */
#include <kelo/scene/Target.hpp>

#include <glm/gtc/matrix_transform.hpp>

namespace kelo {
namespace {

const glm::vec3 xAxis(1.0f, 0.0f, 0.0f);
const glm::vec3 yAxis(0.0f, 1.0f, 0.0f);
const glm::vec3 zAxis(0.0f, 0.0f, 1.0f);

} // namespace

// The ratio is 1 until setRatio is called.
Target::Target(const glm::vec3& position, const glm::vec3& target, double fov, double near,
               double far)
    : m_position(position), m_target(target), m_perspective{fov, 1.0, near, far} {
    update(StaleView | StaleProjection);
}

void Target::setPosition(double x, double y, double z) {
    m_position = glm::vec3(x, y, z);
    mark(StaleView);
}

void Target::setTarget(double x, double y, double z) {
    m_target = glm::vec3(x, y, z);
    mark(StaleView);
}

void Target::setRotation(double x, double y, double z) {
    m_rotation = glm::vec3(x, y, z);
    mark(StaleView);
}

void Target::setFov(double fov) {
    m_perspective.fov = fov;
    mark(StaleProjection);
}

void Target::setRatio(double ratio) {
    m_perspective.ratio = ratio;
    mark(StaleProjection);
}

void Target::setViewDistance(double near, double far) {
    m_perspective.near = near;
    m_perspective.far = far;
    mark(StaleProjection);
}

void Target::move(const glm::vec3& offset) {
    m_position += offset;
    mark(StaleView);
}

void Target::rotate(const glm::vec3& angles) {
    // The sum is kept beside the turned matrix, so that a rebuild by computeView has this turn
    // too.
    m_rotation += angles;
    glm::mat4& view = cachedView();
    view = glm::rotate(view, glm::radians(angles.x), xAxis);
    view = glm::rotate(view, glm::radians(angles.y), yAxis);
    view = glm::rotate(view, glm::radians(angles.z), zAxis);
}

glm::mat4 Target::computeView() const {
    // Y is up, so the line of sight must not run along it. Each glm::rotate below multiplies on
    // the right: a world point is turned about Z, then Y, then X, and only then goes through the
    // look-at.
    glm::mat4 view = glm::lookAt(m_position, m_target, yAxis);
    view = glm::rotate(view, glm::radians(m_rotation.x), xAxis);
    view = glm::rotate(view, glm::radians(m_rotation.y), yAxis);
    return glm::rotate(view, glm::radians(m_rotation.z), zAxis);
}

glm::mat4 Target::computeProjection() const {
    return m_perspective.matrix();
}

} // namespace kelo
