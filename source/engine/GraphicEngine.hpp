#pragma once

#include <kelo/engine/Effect.hpp>
#include <kelo/engine/FrameBufferGroup.hpp>
#include <kelo/engine/Layer.hpp>
#include <kelo/engine/RenderTarget.hpp>
#include <kelo/engine/Renderer.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kelo {

class DrawGroup;
class Texture;
class Window;

/// The top of the engine: layers by key, each drawn through its own renderer off-screen and then
/// composited onto the window, or straight into the window when it may, once per step. The window
/// must outlive the engine. The renderers and groups it holds may go first: a group destroyed
/// leaves its layers, a renderer destroyed takes its layers out, and either moved is held at its
/// new address. An engine destroyed first leaves them as they were.
class GraphicEngine {
public:
    /// Composites with a renderer of the window's current size.
    explicit GraphicEngine(Window& window);
    /// Composites with a renderer of `width` × `height`. The window's pass takes the size of the
    /// window's framebuffer and the clear colour 135/255, 170/255, 1, 1; both are also set as
    /// OpenGL's viewport and clear colour here.
    GraphicEngine(Window& window, float width, float height);
    ~GraphicEngine() = default;

    GraphicEngine(const GraphicEngine&) = delete; // one owner per GL name
    GraphicEngine& operator=(const GraphicEngine&) = delete;
    /// Takes `other`'s layers, window and clear colour; `other` steps no more.
    GraphicEngine(GraphicEngine&& other) noexcept;
    /// Destroys its own layers, then takes `other`'s layers, window and clear colour; `other`
    /// steps no more.
    GraphicEngine& operator=(GraphicEngine&& other) noexcept;

    /// Makes a new layer on `renderer` under `key`, replacing the layer held there with its
    /// groups. Throws std::length_error for a new key once 32 layers exist, the most the
    /// composite can take.
    void push(std::size_t key, const Renderer& renderer);
    /// The same with a layer made as `options` ask (`Layer(renderer, options)`).
    void push(std::size_t key, const Renderer& renderer, const LayerOptions& options);
    /// Registers `group` under `groupKey` in the layer under `key`. Throws std::out_of_range when
    /// there is no such layer, and then changes nothing.
    void push(std::size_t key, std::size_t groupKey, const DrawGroup& group);
    /// Destroys the layer under `key`, if any.
    void remove(std::size_t key);
    /// Forgets `groupKey` in the layer under `key`, if both exist.
    void remove(std::size_t key, std::size_t groupKey);
    /// The layer under `key`, or nothing.
    std::optional<std::reference_wrapper<const Layer>> get(std::size_t key) const;
    /// The group under `groupKey` of the layer under `key`, or nothing.
    std::optional<std::reference_wrapper<const DrawGroup>> get(std::size_t key,
                                                               std::size_t groupKey) const;

    /// Runs `effect` over the layer under `key` where it is laid on the window (null: none). The
    /// layers below it then draw off-screen, so that it sees their pictures. Throws
    /// std::out_of_range when there is no such layer, and then changes nothing.
    void setEffect(std::size_t key, std::shared_ptr<const Effect> effect);

    /// The colour of the window's pass, behind every layer: 135/255, 170/255, 1, 1 unless set.
    void setClearColor(float red, float green, float blue, float alpha);

    /// One frame on the window's context, which stays current, unless the window was closed: the
    /// layers of renderers that follow the window fitted to its framebuffer's current size; the
    /// pass of every layer that holds groups and draws off-screen, in ascending key order, each
    /// seeing the textures of those before it; then the window's pass over the framebuffer's
    /// current size, where the layers lie over one another in key order: the textures of the
    /// off-screen ones stretched over it, through their effects for those that have one, the
    /// others drawn straight (`Layer::mayDrawStraight`, and no effect above them), seeing the
    /// textures below them; and the swap of the window's buffers.
    void step();

private:
    friend class Layer;

    /// Destroys `layer`, whose renderer has gone.
    void drop(const Layer& layer) noexcept;
    /// Names this engine as the one that holds each layer, after a move.
    void adopt() noexcept;
    /// Throws std::length_error when a new layer under `key` would be one too many.
    void checkRoom(std::size_t key) const;
    /// Makes `layer` the layer under `key`, replacing the one held there.
    void place(std::size_t key, std::unique_ptr<Layer> layer);
    /// Lays the textures of `m_run` over the window's pass, and empties it.
    void composite();

    std::map<std::size_t, std::unique_ptr<Layer>> m_layers;
    Renderer m_renderer;
    FrameBufferGroup m_compositing;
    Window* m_window;      // null once moved from
    RenderTarget m_screen; // the window's framebuffer, the target of the composite
    std::vector<std::reference_wrapper<const Texture>> m_textures; // this step's layer textures
    std::vector<std::reference_wrapper<const Texture>> m_run;      // composited next, in order
    std::vector<std::reference_wrapper<const Texture>> m_below;    // a straight layer's textures
};

} // namespace kelo
