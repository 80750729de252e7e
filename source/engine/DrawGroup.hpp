#pragma once

#include <kelo/engine/Registered.hpp>

#include <functional>
#include <vector>

namespace kelo {

class Camera;
class Texture;
class Window;

/// Anything a renderer can draw: called with the window, the renderer's camera and the colour
/// textures of the layers drawn so far in this step. The layers that hold a group follow it: a
/// group destroyed leaves them, one moved is held at its new address, a copy is held by none.
class DrawGroup : public Registered {
public:
    virtual void draw(const Window& window, const Camera& camera,
                      const std::vector<std::reference_wrapper<const Texture>>& textures) const = 0;

protected:
    DrawGroup() = default;
    DrawGroup(const DrawGroup&) = default;
    DrawGroup& operator=(const DrawGroup&) = default;
    /// Takes `other`'s place in the layers that hold it.
    DrawGroup(DrawGroup&& other) noexcept { takeOver(other); }
    /// Leaves its own layers, then takes `other`'s place in theirs.
    DrawGroup& operator=(DrawGroup&& other) noexcept {
        takeOver(other);
        return *this;
    }
    // Never deleted through a DrawGroup pointer.
    ~DrawGroup() = default;
};

} // namespace kelo
