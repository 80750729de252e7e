#pragma once

#include <glm/glm.hpp>

#include <cstdint>

namespace kelo {

/// Source of the view and projection matrices of a draw. Both are cached, with a set of pending
/// refreshes: setters only mark the matrix they affect, and whichever matrix is read first
/// recomputes every stale one. A concrete camera says how each matrix is computed.
class Camera {
public:
    /// The cached view matrix, refreshed first when stale.
    virtual const glm::mat4& view() const;
    /// The cached projection matrix, refreshed first when stale.
    virtual const glm::mat4& projection() const;

    /// Adds `flags` to the pending refreshes, then recomputes the matrices they mark.
    void update(unsigned char flags) const;

protected:
    /// Pending-refresh bits.
    static constexpr unsigned char StaleView = 1;
    static constexpr unsigned char StaleProjection = 2;

    Camera() = default;
    Camera(const Camera&) = default;
    Camera& operator=(const Camera&) = default;
    // Cameras are held by value, never deleted through a Camera pointer.
    ~Camera() = default;

    /// Marks matrices stale; nothing is computed before the next read.
    void mark(unsigned char flags) { m_pending |= flags; }
    /// The cached view matrix as it is, stale or not, for a change made to it in place.
    glm::mat4& cachedView() { return m_view; }

private:
    virtual glm::mat4 computeView() const = 0;
    virtual glm::mat4 computeProjection() const = 0;

    mutable glm::mat4 m_view{1.0f};
    mutable glm::mat4 m_projection{1.0f};
    mutable std::uint8_t m_pending = 0;
};

} // namespace kelo
