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
    m_pending |= StaleProjection;
}

void View::setDimension(const glm::vec2& dimension) {
    m_dimension = dimension;
    m_pending |= StaleProjection;
}

void View::setDistance(float near, float far) {
    m_near = near;
    m_far = far;
    m_pending |= StaleProjection;
}

void View::move(const glm::vec2& offset) {
    m_position += offset;
    m_pending |= StaleProjection;
}

void View::setRoll(float angle) {
    m_roll = angle;
    m_pending |= StaleView;
}

void View::roll(float angle) {
    m_roll += angle;
    m_pending |= StaleView;
}

const glm::mat4& View::view() const {
    update(0);
    return m_view;
}

const glm::mat4& View::projection() const {
    update(0);
    return m_projection;
}

void View::update(unsigned char flags) const {
    m_pending |= flags;
    if (m_pending == 0) {
        return;
    }
    if (m_pending & StaleView) {
        m_view = glm::rotate(glm::mat4(1.0f), m_roll, glm::vec3(0.0f, 0.0f, 1.0f));
    }
    if (m_pending & StaleProjection) {
        const glm::vec2 half = m_dimension / 2.0f;
        const glm::vec2 centre = m_position + half;
        m_projection = glm::ortho(centre.x - half.x, centre.x + half.x, centre.y - half.y,
                                  centre.y + half.y, m_near, m_far);
    }
    m_pending = 0;
}

} // namespace kelo
