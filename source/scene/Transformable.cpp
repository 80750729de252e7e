/*
 * Keeps an object's placement as separate components and folds them into one matrix on demand. The
 * setters and the relative changes only store values and raise m_stale, so a run of changes costs
 * one rebuild, done by update when model or inverse_model next needs the matrix. The comparisons
 * read the position and never touch the matrix.
 */
#include <kelo/scene/Transformable.hpp>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/vector_relational.hpp>

namespace kelo {
namespace {

bool selects(Transformable::Axis axes, Transformable::Axis axis) {
    // Comparing with the flag itself picks one bit out of a set: for the value 5, X and Z pass (5
    // & 4 is 4) and Y does not (5 & 2 is 0).
    return (axes & axis) == axis;
}

} // namespace

// Not stale, so the given matrix stands until a component changes. The rebuild then starts from
// the components alone and keeps nothing of it.
Transformable::Transformable(const glm::mat4& model) : m_model(model), m_stale(false) {}

Transformable::Transformable(const glm::vec3& position, const glm::vec3& origin)
    : m_position(position), m_origin(origin) {}

// A const rvalue cannot be moved from: it is copied.
Transformable::Transformable(const Transformable&& other) noexcept
    // NOLINTNEXTLINE(performance-move-constructor-init)
    : Transformable(other) {}

Transformable& Transformable::operator=(const Transformable&& other) noexcept {
    // A named const reference is an lvalue, so this picks the copy assignment and does not call
    // itself.
    return *this = other;
}

void Transformable::setPosition(const glm::vec3& position) {
    m_position = position;
    m_stale = true;
}

void Transformable::setX(float value) {
    m_position.x = value;
    m_stale = true;
}

void Transformable::setY(float value) {
    m_position.y = value;
    m_stale = true;
}

void Transformable::setZ(float value) {
    m_position.z = value;
    m_stale = true;
}

void Transformable::setRotation(float degrees, Axis axes) {
    if (selects(axes, Axis::X)) {
        m_rotation.x = degrees;
    }
    if (selects(axes, Axis::Y)) {
        m_rotation.y = degrees;
    }
    if (selects(axes, Axis::Z)) {
        m_rotation.z = degrees;
    }
    m_stale = true;
}

void Transformable::setScaling(const glm::vec3& scaling) {
    m_scaling = scaling;
    m_stale = true;
}

void Transformable::move(const glm::vec3& offset) {
    m_position += offset;
    m_stale = true;
}

void Transformable::rotate(float degrees, Axis axes) {
    if (selects(axes, Axis::X)) {
        m_rotation.x += degrees;
    }
    if (selects(axes, Axis::Y)) {
        m_rotation.y += degrees;
    }
    if (selects(axes, Axis::Z)) {
        m_rotation.z += degrees;
    }
    m_stale = true;
}

void Transformable::scale(const glm::vec3& offset) {
    m_scaling += offset;
    m_stale = true;
}

void Transformable::update() const {
    // Each call multiplies on the right, so a point meets the steps from last to first. With a
    // scale of 2, the origin (1, 0, 0) and 90 degrees about Z, the point (1, 0, 0) is scaled to
    // (2, 0, 0), shifted to (1, 0, 0), turned to (0, 1, 0) and shifted back to (1, 1, 0), before
    // the position is added.
    m_model = glm::translate(glm::mat4(1.0f), m_position);
    m_model = glm::translate(m_model, m_origin);
    // A zero angle is an exact identity rotation, so it is skipped: images never turn, and their
    // three rotations were most of the cost of a rebuild.
    if (m_rotation.z != 0.0f) {
        m_model = glm::rotate(m_model, glm::radians(m_rotation.z), glm::vec3(0.0f, 0.0f, 1.0f));
    }
    if (m_rotation.y != 0.0f) {
        m_model = glm::rotate(m_model, glm::radians(m_rotation.y), glm::vec3(0.0f, 1.0f, 0.0f));
    }
    if (m_rotation.x != 0.0f) {
        m_model = glm::rotate(m_model, glm::radians(m_rotation.x), glm::vec3(1.0f, 0.0f, 0.0f));
    }
    m_model = glm::translate(m_model, -m_origin);
    m_model = glm::scale(m_model, m_scaling);
    m_stale = false;
}

// Inverts anew at each call, the result not being kept. No scale factor may be 0, as the matrix
// then has no inverse.
glm::mat4 Transformable::inverse_model() const {
    if (m_stale) {
        update();
    }
    return glm::inverse(m_model);
}

bool Transformable::operator==(const Transformable& other) const {
    return m_position == other.m_position;
}

bool Transformable::operator!=(const Transformable& other) const {
    return !(*this == other);
}

bool Transformable::operator<(const Transformable& other) const {
    return glm::all(glm::lessThan(m_position, other.m_position));
}

// Weaker than "less or equal" built from the other two operators: (0, 1, 0) against (0, 2, 0) is
// neither less nor equal, yet holds here.
bool Transformable::operator<=(const Transformable& other) const {
    return glm::all(glm::lessThanEqual(m_position, other.m_position));
}

bool Transformable::operator>(const Transformable& other) const {
    return glm::all(glm::greaterThan(m_position, other.m_position));
}

bool Transformable::operator>=(const Transformable& other) const {
    return glm::all(glm::greaterThanEqual(m_position, other.m_position));
}

Transformable::Axis operator&(Transformable::Axis left, Transformable::Axis right) {
    return static_cast<Transformable::Axis>(static_cast<std::uint8_t>(left) &
                                            static_cast<std::uint8_t>(right));
}

} // namespace kelo
