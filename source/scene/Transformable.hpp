#pragma once

#include <glm/glm.hpp>

#include <cstdint>

namespace kelo {

// No virtual destructor: held by value, never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
/// Position, rotation, scaling and rotation pivot of an object, turned into a model matrix that
/// is rebuilt only when asked for after a change.
class Transformable {
public:
    /// Bit flags selecting rotation axes; a value with several bits set selects several axes.
    enum class Axis : std::uint8_t { X = 1, Y = 2, Z = 4 };

    /// Hands out `model` until a component changes; the components start neutral.
    explicit Transformable(const glm::mat4& model);
    /// Builds the matrix from the components at the first request.
    Transformable(const glm::vec3& position, const glm::vec3& origin);

    Transformable(const Transformable&) = default;
    /// Copies, the source stays as it is.
    Transformable(const Transformable&& other) noexcept;
    Transformable& operator=(const Transformable&) = default;
    /// Copies, the source stays as it is.
    Transformable& operator=(const Transformable&& other) noexcept;

    void setPosition(const glm::vec3& position);
    void setPosition(float x, float y, float z) { setPosition(glm::vec3(x, y, z)); }
    void setX(float value);
    void setY(float value);
    void setZ(float value);
    /// Sets the angle, in degrees, about each of the selected axes.
    void setRotation(float degrees, Axis axes);
    void setScaling(const glm::vec3& scaling);
    void setScaling(float x, float y, float z) { setScaling(glm::vec3(x, y, z)); }

    void move(const glm::vec3& offset);
    /// Adds `degrees` to the angle about each of the selected axes.
    void rotate(float degrees, Axis axes);
    /// Adds `offset` to the scale factors.
    void scale(const glm::vec3& offset);

    /// Rebuilds the model matrix: scale, rotate about X, Y then Z around the origin, translate.
    void update() const;
    /// The model matrix, rebuilt first when a component changed since the last build. Defined
    /// here so that a draw's call for each of its images is inlined.
    virtual const glm::mat4& model() const {
        if (m_stale) {
            update();
        }
        return m_model;
    }
    glm::mat4 inverse_model() const;

    float x() const { return m_position.x; }
    float y() const { return m_position.y; }
    float z() const { return m_position.z; }

    /// Comparisons look at the position alone; the orderings hold only when they hold for every
    /// component, so two positions may be unordered.
    bool operator==(const Transformable& other) const;
    bool operator!=(const Transformable& other) const;
    bool operator<(const Transformable& other) const;
    bool operator<=(const Transformable& other) const;
    bool operator>(const Transformable& other) const;
    bool operator>=(const Transformable& other) const;

private:
    mutable glm::mat4 m_model{1.0f};
    glm::vec3 m_position{0.0f};
    glm::vec3 m_rotation{0.0f}; // degrees about X, Y and Z
    glm::vec3 m_scaling{1.0f};
    glm::vec3 m_origin{0.0f}; // rotation pivot, in the scaled local space
    mutable bool m_stale = true;
};
#pragma GCC diagnostic pop

Transformable::Axis operator&(Transformable::Axis left, Transformable::Axis right);

} // namespace kelo
