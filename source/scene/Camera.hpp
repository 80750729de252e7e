#pragma once

#include <glm/glm.hpp>

namespace kelo {

/// Source of the view and projection matrices of a draw. Concrete cameras cache both and keep a
/// set of pending refreshes: setters only mark the matrix they affect, and whichever matrix is
/// read first recomputes every stale one.
class Camera {
public:
    /// The cached view matrix, refreshed first when stale.
    virtual const glm::mat4& view() const = 0;
    /// The cached projection matrix, refreshed first when stale.
    virtual const glm::mat4& projection() const = 0;

protected:
    /// Pending-refresh bits.
    static constexpr unsigned char StaleView = 1;
    static constexpr unsigned char StaleProjection = 2;

    // Cameras are held by value, never deleted through a Camera pointer.
    ~Camera() = default;
};

} // namespace kelo
