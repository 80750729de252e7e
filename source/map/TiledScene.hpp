#pragma once

#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <memory>
#include <vector>

namespace kelo {

class GraphicEngine;
class TextureBuffer;
class Window;

/// A loaded map made drawable: every tile picture it shows packed into one atlas, and one sprite
/// batch per shown layer, placed as the map's editor places them, at one world unit per map
/// pixel. Map pixel (x, y), y down, is world point (x, −y): the grid's top left corner lies at
/// the origin and the map below the x axis. Needs an OpenGL context.
class TiledScene {
public:
    /// The most tiles and tile objects a scene shows: a few hundred megabytes of batches.
    static constexpr std::size_t MaxTiles = std::size_t{1} << 22;

    /// Places every visible tile and tile object of `map`. Throws std::length_error when the map
    /// shows more than `MaxTiles`, before anything is built, or when the pictures cannot fit one
    /// texture.
    explicit TiledScene(const TiledMap& map);

    TiledScene(const TiledScene&) = delete; // one owner per atlas and batch
    TiledScene& operator=(const TiledScene&) = delete;
    TiledScene(TiledScene&&) noexcept = default;
    TiledScene& operator=(TiledScene&&) noexcept = default;

    /// Registers the batches as groups 0, 1, ... of the engine's layer `key`, in the map's
    /// order, the background colour first when the map has one. Destroying the scene, or
    /// assigning another to it (a level switch), takes them out of the engine again; a moved
    /// scene keeps them registered.
    void push(GraphicEngine& engine, std::size_t key) const;

    /// Draws the whole picture once into an off-screen target of its size and reads it back: top
    /// row first, colours not multiplied by their alpha, as a picture file holds them. Throws
    /// std::length_error when the picture is larger than a framebuffer may be.
    TextureBuffer draw(const Window& window) const;

    /// The batches in drawing order, the background's first when there is one.
    const std::vector<std::unique_ptr<SpriteBatch>>& batches() const { return m_batches; }
    /// The batch of layer `index` of the map, or null for a group or a layer not shown.
    const SpriteBatch* batch(std::size_t index) const { return m_byLayer.at(index); }
    /// The world rectangle of the whole picture: the grid's, grown by whatever tiles and
    /// offsets reach beyond it. Its size is the map's picture size in pixels.
    glm::vec2 low() const { return m_low; }
    glm::vec2 high() const { return m_high; }

private:
    void tiles(const TiledMap& map, const TiledMap::Layer& layer, SpriteBatch& batch);
    void objects(const TiledMap& map, const TiledMap::Layer& layer, SpriteBatch& batch);
    /// The atlas rectangle of the tile `gid` (flip bits ignored).
    const Atlas::Rect& rect(std::uint32_t gid) const;
    void include(const Sprite& sprite);

    std::unique_ptr<Atlas> m_atlas;
    std::vector<std::uint32_t> m_gids; // the tiles packed, by atlas index after the background
    std::vector<std::unique_ptr<SpriteBatch>> m_batches;
    std::vector<const SpriteBatch*> m_byLayer;
    glm::vec2 m_low{0.0f};
    glm::vec2 m_high{0.0f};
};

} // namespace kelo
