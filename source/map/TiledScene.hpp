#pragma once

#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelo {

class GraphicEngine;
class TextureBuffer;
class Window;

/// A loaded map made drawable: every tile and image layer picture it shows packed into one atlas,
/// and one sprite batch per shown layer, placed as the map's editor places them, at one world unit
/// per map pixel. Map pixel (x, y), y down, is world point (x, −y): the grid's top left corner
/// lies at the origin and the map below the x axis. A user's own sprites, from atlases of their
/// own, may stand in any shown layer, sorted with its tiles. Animated tiles play on the scene's
/// clock, in the vertex stage: time passing uploads nothing. Layers of a parallax other than 1,
/// and repeated pictures, move with the view at each draw through the engine, as the editor
/// moves them: by a shift of the camera, uploading nothing. Needs an OpenGL context.
class TiledScene {
public:
    /// The most tiles and tile objects a scene shows: a few hundred megabytes of batches.
    static constexpr std::size_t MaxTiles = std::size_t{1} << 22;

    /// How the placed tiles of one animated tile play.
    enum class Phases : std::uint8_t {
        /// All in step, as the editor plays them.
        Lockstep,
        /// Each from a phase of its own, drawn from its place, so that water does not pulse.
        PerTile,
    };

    /// Places every visible tile, tile object and image layer of `map`. Throws std::length_error
    /// when the map shows more than `MaxTiles` tiles, before anything is built, when a repeated
    /// picture takes more copies than that to cover the map's picture, or when the pictures cannot
    /// fit one texture.
    explicit TiledScene(const TiledMap& map, Phases phases = Phases::Lockstep);

    TiledScene(const TiledScene&) = delete; // one owner per atlas and batch
    TiledScene& operator=(const TiledScene&) = delete;
    TiledScene(TiledScene&&) noexcept = default;
    TiledScene& operator=(TiledScene&&) noexcept = default;

    /// Registers the batches as groups 0, 1, ... of the engine's layer `key`, in the map's
    /// order, the background colour first when the map has one; a layer that moves with the view
    /// is registered through a group that moves its batch at each draw. Destroying the scene, or
    /// assigning another to it (a level switch), takes them out of the engine again; a moved
    /// scene keeps them registered.
    void push(GraphicEngine& engine, std::size_t key) const;

    /// Sets the map's clock: the draws show the map as it stands `milliseconds` after it started.
    void setTime(double milliseconds) const;

    /// Draws the whole picture once into an off-screen target of its size and reads it back: top
    /// row first, colours not multiplied by their alpha, as a picture file holds them. Every
    /// layer lies at its own place, as with the view's centre on the parallax origin, and
    /// repeated pictures cover the picture. Throws std::length_error when the picture is larger
    /// than a framebuffer may be.
    TextureBuffer draw(const Window& window) const;

    /// Adds `atlas` as a page of the batch of map layer `layer`, for the user's own sprites
    /// there, and returns its number for `Sprite::page`. Throws std::out_of_range naming a layer
    /// the scene has no batch for, and as `SpriteBatch::addPage` does.
    std::uint16_t addPage(std::size_t layer, const Atlas& atlas);
    /// Adds `animation`, whose frames lie on page `page`, to the batch of map layer `layer`, for
    /// the user's own sprites there, and returns its number for `Sprite::animation`. Throws
    /// std::out_of_range naming a layer the scene has no batch for, and as
    /// `SpriteBatch::addAnimation` does.
    std::uint32_t addAnimation(std::size_t layer, const Animation& animation, std::uint16_t page);
    /// Adds a sprite of the user's own to map layer `layer`, sorted with the layer's tiles by
    /// where it stands: its position, the lower left corner of its picture, stands as a tile's
    /// does, and the scene gives it the depth a tile standing there would have. Returns its id in
    /// the layer's batch. Throws std::out_of_range naming a layer without a batch, and as
    /// `SpriteBatch::add` does.
    SpriteId add(std::size_t layer, Sprite sprite);
    /// Replaces the user's sprite `id` of map layer `layer`, sorted again by where it stands.
    /// Throws as `add` and `SpriteBatch::set` do.
    void set(std::size_t layer, SpriteId id, Sprite sprite);
    /// Removes the user's sprite `id` from map layer `layer`. Throws as `add` and
    /// `SpriteBatch::remove` do.
    void remove(std::size_t layer, SpriteId id);

    /// A sprite of the scene: the map's layer it is on, as `batch` takes it, and its id there.
    struct Picked {
        std::size_t layer = 0;
        SpriteId sprite;
        bool operator==(const Picked&) const = default;
    };

    /// The front-most tile, tile object, image layer picture or sprite of the user's whose visible
    /// texel lies at the world point `point`, as `SpriteBatch::pick` finds it in each layer's
    /// batch, the last layer first, each moved as the last draw through the engine moved it; the
    /// background colour is none. None when nothing shows there.
    std::optional<Picked> pick(glm::vec2 point, float threshold = 0.0f) const;

    /// The batches in drawing order, the background's first when there is one.
    const std::vector<std::unique_ptr<SpriteBatch>>& batches() const { return m_batches; }
    /// The batch of layer `index` of the map, or null for a group or a layer not shown.
    const SpriteBatch* batch(std::size_t index) const { return m_byLayer.at(index); }
    /// How far the last draw through the engine moved layer `index` of the map, in world units:
    /// its parallax and its picture's repeat; 0 for a layer that does not move. Throws
    /// std::out_of_range past the map's layers.
    glm::vec2 shift(std::size_t index) const;
    /// The world rectangle of the whole picture: the grid's (`TiledMap::gridBounds`, an
    /// infinite map's its chunks'), grown by whatever tall tiles, tile offsets, layer offsets,
    /// objects and image layers reach beyond it; a picture repeated along an axis grows it only
    /// along the other. Its size is the map's picture size in pixels.
    glm::vec2 low() const { return m_low; }
    glm::vec2 high() const { return m_high; }

private:
    /// A layer's batch, drawn through the engine with its world moved with the view: by its
    /// parallax, (1 − factor) × (the view's centre − the parallax origin), and for a repeated
    /// picture by whole copies, so that the copies reach over the view wherever it goes.
    class Moving final : public DrawGroup {
    public:
        /// A picture repeated over the view, in map pixels: the top left corner of its copy 0,
        /// its size and the axes it repeats along; the copies laid, from `first` on.
        struct Copies {
            Sprite sprite;
            glm::dvec2 corner{0.0}, size{1.0};
            glm::bvec2 along{false};
            glm::ivec2 first{0}, count{1};
        };

        /// Moves `batch` by the parallax `factor` about `origin`, in map pixels, and repeats
        /// `copies` when given.
        Moving(SpriteBatch& batch, glm::dvec2 factor, glm::dvec2 origin,
               std::optional<Copies> copies);
        Moving(const Moving&) = delete; // the engine holds it by address
        Moving& operator=(const Moving&) = delete;
        ~Moving() = default;

        /// Draws the batch through `camera` with its world moved.
        void
        draw(const Window& window, const Camera& camera,
             const std::vector<std::reference_wrapper<const Texture>>& textures) const override;
        /// Lays copies of the picture over map pixels `low` to `high`, keeping those laid;
        /// false, laying none, when that takes more than `MaxTiles` copies.
        bool cover(glm::dvec2 low, glm::dvec2 high) const;
        /// The move of the last draw, in world units.
        glm::vec2 shift() const { return m_shift; }

    private:
        SpriteBatch* m_batch;
        glm::dvec2 m_factor;
        glm::dvec2 m_origin;
        mutable std::optional<Copies> m_copies;
        mutable glm::vec2 m_shift{0.0f};
    };

    /// How a layer orders its tiles, so that a user's sprite gets the depth of a tile standing
    /// where it stands.
    struct Standing {
        enum class Rule {
            Level,   // every tile at depth 0: the batch orders them by y and x
            Rows,    // a depth per row of the drawing order
            Ranks,   // a depth per tile, by its rank in the drawing order
            Objects, // a depth per object, by its rank
        };
        Rule rule = Rule::Level;
        glm::dvec2 offset{0.0}; // the layer's, in map pixels
        /// Ranks: the tiles' drawing keys, in order. Objects: where each stands along y.
        std::vector<std::pair<double, double>> keys;
    };

    void tiles(const TiledMap& map, const TiledMap::Layer& layer, SpriteBatch& batch,
               Standing& drawn);
    void objects(const TiledMap& map, const TiledMap::Layer& layer, SpriteBatch& batch,
                 Standing& standing);
    /// Places the picture of an image layer, packed as atlas picture `picture`; a repeated one
    /// gives its copies, which the caller lays once the picture's extent is known.
    std::optional<Moving::Copies> image(const TiledMap::Layer& layer, std::size_t picture,
                                        SpriteBatch& batch);
    /// The batch of map layer `layer`; throws std::out_of_range without one.
    SpriteBatch& user(std::size_t layer) const;
    /// The depth a tile of map layer `layer` standing at `position` would have.
    float depth(std::size_t layer, glm::vec2 position) const;
    /// The atlas rectangle of the tile `gid` (flip bits ignored).
    const Atlas::Rect& rect(std::uint32_t gid) const;
    void include(const Sprite& sprite);
    /// Makes `sprite` play the animation of tile `gid`, when it has one, in `batch`, whose
    /// animations of the scene's tiles `numbers` holds by gid; `place` draws its own phase.
    void animate(const TiledMap& map, std::uint32_t gid, std::uint64_t place, Sprite& sprite,
                 SpriteBatch& batch, std::map<std::uint32_t, std::uint32_t>& numbers) const;

    std::unique_ptr<Atlas> m_atlas;
    std::vector<std::uint32_t> m_gids; // the tiles packed, by atlas index after the background
    std::vector<std::unique_ptr<SpriteBatch>> m_batches;
    std::vector<SpriteBatch*> m_byLayer;
    // The layers that move with the view, by map layer (null for the others), and what `push`
    // registers in the batches' place: each batch or its layer's mover.
    std::vector<std::unique_ptr<Moving>> m_moving;
    std::vector<const DrawGroup*> m_groups;
    std::vector<Standing> m_standing; // by map layer
    // What a user's sprite needs to find its drawing key as a tile's: the grid's kind and order,
    // and the cells' size.
    bool m_orthogonal = false;
    bool m_up = false;
    bool m_left = false;
    glm::dvec2 m_cell{0.0};
    glm::vec2 m_low{0.0f};
    glm::vec2 m_high{0.0f};
    Phases m_phases = Phases::Lockstep;
};

} // namespace kelo
