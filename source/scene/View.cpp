#include <kelo/scene/View.hpp>

#include <glm/gtc/matrix_transform.hpp>

namespace kelo {

View::View(const glm::vec2& position, const glm::vec2& dimension, float near, float far)
    : m_position(position), m_dimension(dimension), m_near(near), m_far(far) {
    update(StaleView | StaleProjection);
}

View::View(float x, float y, float width, float height, float near, float far)
    : View(glm::vec2(x, y), glm::vec2(width, height), near, far) {}

void View::setPosition(const glm::vec2& position) {
    m_position = position;
    mark(StaleProjection);
}

void View::setDimension(const glm::vec2& dimension) {
    m_dimension = dimension;
    mark(StaleProjection);
}

void View::setDistance(float near, float far) {
    m_near = near;
    m_far = far;
    mark(StaleProjection);
}

void View::move(const glm::vec2& offset) {
    m_position += offset;
    mark(StaleProjection);
}

void View::setRoll(float angle) {
    m_roll = angle;
    mark(StaleView);
}

void View::roll(float angle) {
    m_roll += angle;
    mark(StaleView);
}

glm::mat4 View::computeView() const {
    return glm::rotate(glm::mat4(1.0f), m_roll, glm::vec3(0.0f, 0.0f, 1.0f));
}

glm::mat4 View::computeProjection() const {
    const glm::vec2 half = m_dimension / 2.0f;
    const glm::vec2 centre = m_position + half;
    return glm::ortho(centre.x - half.x, centre.x + half.x, centre.y - half.y, centre.y + half.y,
                      m_near, m_far);
}

} // namespace kelo
