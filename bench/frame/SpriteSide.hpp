#pragma once

#include "frame/Scene.hpp"
#include "frame/Side.hpp"

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/texture/Atlas.hpp>

#include <vector>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The scene drawn through kelo's sprite batch: the pictures packed in one atlas, one sprite per
/// place, all in one batch in layer 0 of an engine on the window. A frame moves the scene's
/// moving images, then is one engine step.
class SpriteSide : public Side {
public:
    /// Builds the scene; the window must be open at the scene's size.
    SpriteSide(Window& window, const Scene& scene);

    void frame() override;

private:
    struct Mover {
        SpriteId id;
        std::size_t image = 0;
        float x = 0.0f;
    };

    Atlas m_atlas;
    SpriteBatch m_batch;
    std::vector<Mover> m_movers;
    int m_frame = 0;
    Renderer m_renderer;
    // Made last, so that everything it draws outlives it.
    GraphicEngine m_engine;
};

} // namespace kelo::bench
