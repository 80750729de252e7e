#pragma once

#include "frame/Scene.hpp"
#include "frame/Side.hpp"

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/texture/Texture.hpp>

#include <vector>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The scene drawn through kelo's engine as a program would drive it: one texture per picture,
/// one image per place, all of them in one group, the group in layer 0 of an engine on the
/// window. A frame is one engine step.
class EngineSide : public Side {
public:
    /// Builds the scene; the window must be open at the scene's size.
    EngineSide(Window& window, const Scene& scene);

    void frame() override;

private:
    std::vector<Texture> m_textures;
    // Reserved once: the group holds the images by address.
    std::vector<Image> m_images;
    ImageGroup m_group;
    Renderer m_renderer;
    // Made last, so that everything it draws outlives it.
    GraphicEngine m_engine;
};

} // namespace kelo::bench
