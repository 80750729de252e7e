/*
 * Shows a rectangle of the world plane through an orthographic projection. The rectangle and the
 * shake go into the projection, the roll alone into the view matrix, so moves, zooms and pans mark
 * the projection and a roll marks the view. Whatever changes the rectangle passes through
 * keepInside before it marks, so the projection is built from a position already held to the
 * bounds.
 */
#include <kelo/scene/View.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace kelo {

View::View(const glm::vec2& position, const glm::vec2& dimension, float near, float far)
    : m_position(position), m_dimension(dimension), m_near(near), m_far(far) {
    update(StaleView | StaleProjection);
}

View::View(float x, float y, float width, float height, float near, float far)
    : View(glm::vec2(x, y), glm::vec2(width, height), near, far) {}

void View::setPosition(const glm::vec2& position) {
    m_position = position;
    keepInside();
    mark(StaleProjection);
}

void View::setDimension(const glm::vec2& dimension) {
    m_dimension = dimension;
    keepInside();
    mark(StaleProjection);
}

void View::setDistance(float near, float far) {
    m_near = near;
    m_far = far;
    mark(StaleProjection);
}

void View::move(const glm::vec2& offset) {
    m_position += offset;
    keepInside();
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
    // Each distance from the point shrinks by the factor. With the point at 10, the corner at 0
    // and a width of 20, a factor of 2 gives the corner 5 and the width 10: the point is still
    // halfway across.
    m_position = point - (point - m_position) / factor;
    m_dimension /= factor;
    keepInside();
    mark(StaleProjection);
}

void View::zoom(float factor) {
    m_dimension /= factor;
    // The dimension is already divided here, so this is half of what was cut off: a width of 20 at
    // factor 2 is now 10, and the corner moves by 10 * (2 - 1) / 2 = 5.
    m_position += m_dimension * (factor - 1.0f) / 2.0f;
    keepInside();
    mark(StaleProjection);
}

void View::pan(const glm::vec2& pixels, const glm::vec2& windowSize) {
    // The rectangle goes against the drag, with y flipped because pixels count downwards. Dragging
    // 100 pixels right in a window 800 wide that shows 400 units moves it 50 units left.
    m_position -= glm::vec2(pixels.x, -pixels.y) * m_dimension / windowSize;
    keepInside();
    mark(StaleProjection);
}

void View::follow(const glm::vec2& target, float seconds, float halfLife) {
    // Halving per half-life is the same over any split of the time into frames.
    const float kept = halfLife > 0.0f ? std::exp2(-seconds / halfLife) : 0.0f;
    m_position += (target - centre()) * (1.0f - kept);
    advance(seconds);
    keepInside();
    mark(StaleProjection);
}

void View::setBounds(const glm::vec2& low, const glm::vec2& high) {
    // Sorted on each axis, so any two opposite corners will do.
    m_bounds.emplace(glm::min(low, high), glm::max(low, high));
    keepInside();
    mark(StaleProjection);
}

void View::clearBounds() {
    // The rectangle stays where it is, so no matrix needs marking.
    m_bounds.reset();
}

void View::shake(float amplitude, float seconds) {
    m_shakeAmplitude = amplitude;
    m_shakeLength = seconds;
    m_shakeTime = 0.0f;
    mark(StaleProjection);
}

void View::advance(float seconds) {
    if (m_shakeTime < m_shakeLength) {
        // Stopping at the length ends the shake. This last step marks as well, so that the
        // projection is rebuilt without the offset.
        m_shakeTime = std::min(m_shakeTime + seconds, m_shakeLength);
        mark(StaleProjection);
    }
}

glm::vec2 View::shakeOffset() const {
    // This also catches a length of 0 before the division by it below.
    if (!(m_shakeTime < m_shakeLength)) {
        return glm::vec2(0.0f);
    }
    // Fading by the square of what is left feels like a blow; two unrelated frequencies keep it
    // from tracing a line. Each axis stays within amplitude / sqrt 2, the whole within amplitude.
    const float left = 1.0f - m_shakeTime / m_shakeLength;
    const float reach = m_shakeAmplitude * left * left / std::sqrt(2.0f);
    return reach * glm::vec2(std::sin(m_shakeTime * 71.0f), std::sin(m_shakeTime * 53.0f + 1.3f));
}

void View::keepInside() {
    if (!m_bounds) {
        return;
    }
    const auto& [low, high] = *m_bounds;
    for (int axis = 0; axis < 2; ++axis) {
        // How far the corner may travel. Bounds of 0 to 10 and a size of 4 leave 6, so the corner
        // is clamped to 0 to 6; a size of 14 gives -4 and puts it at -2, 2 over on each side.
        const float room = high[axis] - low[axis] - m_dimension[axis];
        m_position[axis] = room < 0.0f ? low[axis] + room / 2.0f
                                       : std::clamp(m_position[axis], low[axis], low[axis] + room);
    }
}

glm::vec2 View::toWorld(const glm::vec2& pixel, const glm::vec2& windowSize) const {
    const glm::vec2 device(2.0f * pixel.x / windowSize.x - 1.0f,
                           1.0f - 2.0f * pixel.y / windowSize.y);
    // No division by w is needed, as an orthographic projection and a roll leave it at 1. The
    // projection includes a running shake, so the answer fits the shaken picture.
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
    // The shake is added here and not to the position, so it neither builds up nor is held back by
    // the bounds.
    const glm::vec2 centre = this->centre() + shakeOffset();
    return glm::ortho(centre.x - half.x, centre.x + half.x, centre.y - half.y, centre.y + half.y,
                      m_near, m_far);
}

} // namespace kelo
