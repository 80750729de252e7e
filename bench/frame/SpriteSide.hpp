#pragma once

#include "frame/Scene.hpp"
#include "frame/Side.hpp"

#include <kelo/engine/Effect.hpp>
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/LayerOptions.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/texture/Atlas.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The scene drawn through kelo's sprite batch: the pictures packed in one atlas, one sprite per
/// place, all in one batch in layer 0 of an engine on the window, through the scene's effect. A
/// frame moves the scene's moving images, makes the edits of its churn, then is one engine step.
class SpriteSide : public Side {
public:
    /// What a frame edits besides the scene's moving images; the first frame edits nothing, so
    /// that its picture is the scene's.
    enum class Churn {
        None,
        Spawn,    ///< 100 random sprites removed and as many added at random places
        Pixel,    ///< a tenth of the sprites moved a pixel right, and back the next frame
        Row,      ///< a tenth moved a row of the grid down, and back the next frame
        Anywhere, ///< 1,000 random sprites moved to random places
    };

    /// Builds the scene; the window must be open at the scene's size. With `layer`, the layer is
    /// made with those options.
    SpriteSide(Window& window, const Scene& scene, Churn churn = Churn::None,
               const LayerOptions* layer = nullptr);

    void frame() override;

private:
    struct Mover {
        SpriteId id;
        std::size_t image = 0;
        float x = 0.0f;
    };

    /// A random index below `count`, from a generator that allocates nothing.
    std::size_t pick(std::size_t count);
    void churn();

    Atlas m_atlas;
    SpriteBatch m_batch;
    std::vector<Mover> m_movers;
    int m_frame = 0;
    const Scene& m_scene;
    Churn m_churn = Churn::None;
    // Every sprite's id, by image, for a churn that picks at random, and the tenth that churns a
    // pixel or a row, with its place.
    std::vector<SpriteId> m_ids;
    std::vector<std::pair<SpriteId, Sprite>> m_tenth;
    std::uint64_t m_random = 88172645463325252u;
    Renderer m_renderer;
    std::shared_ptr<Effect> m_effect; // the scene's, if it has one
    // Made last, so that everything it draws outlives it.
    GraphicEngine m_engine;
};

} // namespace kelo::bench
