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

void View::zoom(float factor, const glm::vec2& about) {
    // The rectangle lies in the rolled frame: scale it about the point as that frame sees it.
    const glm::vec2 point = glm::vec2(view() * glm::vec4(about, 0.0f, 1.0f));
    m_position = point - (point - m_position) / factor;
    m_dimension /= factor;
    mark(StaleProjection);
}

void View::zoom(float factor) {
    m_dimension /= factor;
    m_position += m_dimension * (factor - 1.0f) / 2.0f;
    mark(StaleProjection);
}

void View::pan(const glm::vec2& pixels, const glm::vec2& windowSize) {
    m_position -= glm::vec2(pixels.x, -pixels.y) * m_dimension / windowSize;
    mark(StaleProjection);
}

glm::vec2 View::toWorld(const glm::vec2& pixel, const glm::vec2& windowSize) const {
    const glm::vec2 device(2.0f * pixel.x / windowSize.x - 1.0f,
                           1.0f - 2.0f * pixel.y / windowSize.y);
    return glm::vec2(glm::inverse(projection() * view()) * glm::vec4(device, 0.0f, 1.0f));
}

glm::vec2 View::toWindow(const glm::vec2& world, const glm::vec2& windowSize) const {
    const glm::vec2 device = glm::vec2(projection() * view() * glm::vec4(world, 0.0f, 1.0f));
    return {(device.x + 1.0f) * windowSize.x / 2.0f, (1.0f - device.y) * windowSize.y / 2.0f};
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
