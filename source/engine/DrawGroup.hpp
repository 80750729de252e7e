#pragma once

#include <functional>
#include <vector>

namespace kelo {

class Camera;
class Texture;
class Window;

/// Anything a renderer can draw: called with the window, the renderer's camera and the colour
/// textures of the layers drawn so far in this step.
class DrawGroup {
public:
    virtual void draw(const Window& window, const Camera& camera,
                      const std::vector<std::reference_wrapper<const Texture>>& textures) const = 0;

protected:
    // Never deleted through a DrawGroup pointer.
    ~DrawGroup() = default;
};

} // namespace kelo
