#pragma once

#include <kelo/buffer/ElementBuffer.hpp>
#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Mesh.hpp>
#include <kelo/engine/ShapeBatch.hpp>
#include <kelo/engine/SpriteId.hpp>
#include <kelo/scene/Animation.hpp>
#include <kelo/scene/Sprite.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/texture/Texture.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kelo {

class Atlas;

/// Draws sprites from one atlas in isometric order: by decreasing depth, then y, then x, as
/// `isometric_key` ranks them, and by slot among equal keys. The order is kept in blocks of a
/// bounded number of sprites: an edit files a sprite in the block its key falls in, and a block
/// is sorted again only when a draw needs it or when what joined it grows large, so that an edit
/// costs the same however many sprites the batch holds. A draw gathers, in order, only the
/// sprites that can reach the camera's view, uploads only the sprites edited or moved in that
/// order since the draw before and draws them in one call; when nothing changed, not even the
/// view, it draws the same buffer again. The batch keeps copies of everything it needs, the
/// atlas's texture included, so it refers to nothing of the caller's. While every sprite has the
/// opaque white tint, the batch draws with a fragment stage that leaves the tint out: the same
/// picture, at less cost per pixel on a software rasteriser. From its second page on, a batch
/// draws from an array texture of its own, still in one call and in the same order. An animated
/// sprite's frame is found in the vertex stage from the batch's clock and the animations' frame
/// tables, so that time passing uploads nothing; while it holds no animated sprite, the batch
/// draws with a vertex stage that leaves that lookup out. The batch's own shapes (`shapes`) are
/// drawn among its sprites in the same order, each run of sprites between them one call.
class SpriteBatch final : public DrawGroup {
public:
    /// Takes the sprite shaders' programs, linked once for every batch; the sprites will show
    /// rectangles of `atlas`.
    explicit SpriteBatch(const Atlas& atlas);

    SpriteBatch(const SpriteBatch&) = delete; // one owner per GL name
    SpriteBatch& operator=(const SpriteBatch&) = delete;
    /// Takes `other`'s sprites, buffer and place in the engine's layers; `other` is left only to
    /// be destroyed or assigned to.
    SpriteBatch(SpriteBatch&& other) noexcept = default;
    /// Drops its own sprites and buffer and leaves its layers, then takes `other`'s.
    SpriteBatch& operator=(SpriteBatch&& other) noexcept = default;

    /// The most pages a batch holds: the layers of an array texture every context allows.
    static constexpr std::size_t MaxPages = 256;

    /// Adds `atlas` as the next page and returns its number, for `Sprite::page`; the first page
    /// is the atlas the batch was made from. From the second page on, the batch draws from a copy
    /// of every page's texels taken now, so later writes into an atlas do not reach it, filtered
    /// as the first page magnifies. Throws std::length_error past `MaxPages`.
    std::uint16_t addPage(const Atlas& atlas);
    /// The number of pages, one for a batch made from one atlas.
    std::size_t pages() const { return m_pageSizes.size(); }

    /// Takes a copy of `sprite` and returns its id, valid until the sprite is removed. Throws
    /// std::out_of_range naming a page the batch does not hold or a rectangle outside its page,
    /// and then changes nothing.
    SpriteId add(const Sprite& sprite);
    /// Replaces the sprite `id` names; it is placed again in the order by the next draw. Throws
    /// std::out_of_range naming an id the batch does not hold (another batch's among them), a
    /// page it does not hold or a rectangle outside its page.
    void set(SpriteId id, const Sprite& sprite);
    /// The sprite `id` names; throws std::out_of_range naming an id the batch does not hold.
    const Sprite& get(SpriteId id) const;
    /// Removes the sprite `id` names; its id names nothing afterwards. Throws std::out_of_range
    /// naming an id the batch does not hold.
    void remove(SpriteId id);
    /// Removes every sprite; every id names nothing afterwards.
    void clear();
    /// The number of sprites held.
    std::size_t size() const { return m_held; }

    /// Whether the atlas's alpha is a distance field, as `GlyphAtlas` makes them, thresholded
    /// at each pixel's scale so that edges stay sharp at any zoom; the texels' colour is not
    /// used, the tint is. Off at first.
    void setDistanceField(bool field) { m_field = field; }

    /// Takes a copy of `animation`, whose frames lie on `page`, for sprites to play and returns
    /// the number their `animation` names it by, from 1 on; it stays for the batch's life.
    /// Throws std::out_of_range naming a page the batch does not hold or a frame outside it, and
    /// then changes nothing.
    std::uint32_t addAnimation(const Animation& animation, std::uint16_t page = 0);
    /// The animation `number` names; throws std::out_of_range for a number it does not.
    const Animation& animation(std::uint32_t number) const;
    /// Sets the batch's clock: the milliseconds its animated sprites show at the next draws.
    /// Held in single precision, as the draws use it: to the millisecond for 4 hours.
    void setTime(double milliseconds) { m_time = static_cast<float>(milliseconds); }
    /// The index in its animation's frames of the frame the sprite `id` shows at `milliseconds`
    /// on the batch's clock, as the draws show it; 0 for a still sprite. O(log frames); throws
    /// std::out_of_range naming an id the batch does not hold.
    std::size_t frameAt(SpriteId id, double milliseconds) const;
    /// Whether the sprite `id`'s finite animation has ended by `milliseconds`; false for a still
    /// sprite or one that plays for ever.
    bool finished(SpriteId id, double milliseconds) const;

    /// The batch's own shapes, made at the first call, drawn by its draws: each world shape
    /// among the sprites in the drawing order, after the sprites of its own key (its depth, then
    /// y, then x of its bounds' lower left corner), and the screen shapes after every sprite.
    /// Not to be pushed into a layer as well, where it would be drawn a second time.
    ShapeBatch& shapes();

    /// Gathers the sprites that can reach the camera's view, uploads what differs from the last
    /// draw, then draws them into the bound framebuffer, with the shapes among them: in one call
    /// while no shape falls between sprites, otherwise a call for each run of sprites and each
    /// of shapes. The window and the texture list are not used. Leaves the vertex array and
    /// program of the last run bound, and its texture on unit 0.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

    /// The front-most sprite, in the drawing order, that shows a visible texel at the world point
    /// `point`: the nearest texel there, as the draws sample it through the sprite's rotation,
    /// mirroring and rectangle, whose alpha times the tint's is above `threshold`. An animated
    /// sprite shows the frame of the batch's clock, as the next draw shows it. None when no
    /// sprite shows there. A page's alpha is read back at the first pick on it and kept, one
    /// byte a texel; writes into its atlas after it do not reach the picks.
    std::optional<SpriteId> pick(glm::vec2 point, float threshold = 0.0f) const;

private:
    /// Where a sprite stands in the drawing order.
    struct Key {
        std::uint32_t depth = 0;
        std::uint32_t y = 0;
        std::uint32_t x = 0;
        std::uint32_t slot = 0;
        bool operator==(const Key&) const = default;
        bool operator<(const Key& other) const {
            // As two words: fewer branches than four fields compared in turn.
            const auto high = (std::uint64_t{depth} << 32) | y;
            const auto otherHigh = (std::uint64_t{other.depth} << 32) | other.y;
            return high < otherHigh ||
                   (high == otherHigh && ((std::uint64_t{x} << 32) | slot) <
                                             ((std::uint64_t{other.x} << 32) | other.slot));
        }
    };

    /// A stretch of the drawing order: every key from its first one up to the next block's.
    struct Block {
        /// Slots in drawing order as of its last sort; those that left since (`left` of them)
        /// are still there, and dropped by the next compaction.
        std::vector<std::uint32_t> sorted;
        /// Slots filed here since, in no order; one that left again, or joined twice, may
        /// still be there.
        std::vector<std::uint32_t> joined;
        /// Bounds of the positions of what it held since its last full merge, widened since.
        glm::vec2 low{std::numeric_limits<float>::max()};
        glm::vec2 high{std::numeric_limits<float>::lowest()};
        /// Where it stands in the order of blocks.
        std::uint32_t rank = 0;
        /// Entries of `sorted` whose sprite left since.
        std::uint32_t left = 0;
        /// The ranks of the last draw's gathered sprites it gave; valid while `shown`, which
        /// an edit in that draw's view, a split or a merge clears.
        std::uint32_t shownFirst = 0;
        std::uint32_t shownCount = 0;
        bool shown = false;
    };

    std::uint32_t held(SpriteId id) const;
    [[noreturn]] void refuse(SpriteId id) const;
    void check(const Sprite& sprite) const;
    void check(const Atlas::Rect& rect, std::uint16_t page) const;
    /// Uploads the animations' frame tables, texture coordinates of the pages' size.
    void storeFrames();
    /// The time of the sprite's own animation at `milliseconds` on the batch's clock.
    double played(const Sprite& sprite, double milliseconds) const;
    void reach(const Sprite& sprite);
    Key key(std::uint32_t slot) const;
    /// Whether a sprite at `position` was in the last draw's view, widened by the reach.
    bool seen(glm::vec2 position) const;
    /// Files the sprite in `slot` in the block its key falls in.
    void file(std::uint32_t slot);
    /// The rank of the block whose stretch holds `key`, searched from the block at `near` on.
    std::uint32_t rankOf(const Key& key, std::uint32_t near) const;
    void join(std::uint32_t block, std::uint32_t slot) const;
    /// Counts the sprite in `slot` out of the sorted part of its block, if it stood there.
    void leave(std::uint32_t slot);
    /// Drops from the block what left it, and what joined it more than once, sorting nothing.
    void compact(std::uint32_t block) const;
    /// Sorts the block again with what joined it, leaving out what left.
    void settle(std::uint32_t block) const;
    /// Puts the newcomers whose keys `m_keys` holds, sorted, into the block `id`'s order.
    void place(Block& block, std::uint32_t id) const;
    /// Splits the block at `rank` when it grew too large and merges it into a neighbour when it
    /// shrank too small; returns the rank of the next block left to visit.
    std::uint32_t reshape(std::uint32_t rank) const;
    std::uint32_t makeBlock() const;
    void renumber(std::uint32_t from) const;
    void bound(Block& block) const;
    /// Calls `each` with the slot of each of the block's sprites whose position lies in `low`
    /// to `high`, in drawing order.
    template <typename Visit>
    void visit(std::uint32_t block, glm::vec2 low, glm::vec2 high, Visit each) const;
    /// Whether `sprite` shows a texel of alpha above `threshold` at `point`.
    bool shows(const Sprite& sprite, glm::vec2 point, float threshold) const;
    /// Uploads the gathered sprites' data where it differs from the buffer's; `again` when the
    /// view is the last draw's.
    void upload(bool again) const;
    /// Moves the data of unedited sprites whose rank shifted since the last draw, and marks the
    /// ranks whose data is then in place.
    void move() const;
    /// Finds where the shapes fall among the gathered sprites.
    void cut() const;
    /// Draws the gathered sprites of ranks `first` to `last` with `program`.
    void drawRun(const Program& program, std::size_t first, std::size_t last) const;

    Texture m_texture;           // the atlas's, or the array texture of every page
    glm::vec2 m_atlasSize{1.0f}; // of the texture, or of each of the array texture's layers
    // Each page's texture, copied again into a larger array texture by the next page, and size.
    std::vector<Texture> m_pages;
    std::vector<glm::vec2> m_pageSizes;
    std::unique_ptr<Mesh> m_instances; // rewritten by the draws, four vertices a sprite
    // Without GL_QUADS, the indices of two triangles a sprite; after the vertex array it uses.
    mutable std::unique_ptr<ElementBuffer> m_corners;
    // Floats per vertex: placed corners or the sprite's data, and a batch of several pages
    // adds the page.
    std::size_t m_floats = 0;
    /// The sprite programs of one vertex stage: with the tint, without it for a batch that has
    /// none, and for distance fields.
    struct Programs {
        std::shared_ptr<const Program> tinted;
        std::shared_ptr<const Program> untinted;
        std::shared_ptr<const Program> field;
    };
    /// Links (or finds, shared by every batch) the programs of the vertex stage `vertex` with
    /// the fragment stages of the batch's pages.
    Programs programs(const char* vertex) const;
    /// Makes the vertex buffer and the programs its vertices need: placed corners until the
    /// batch's first animation, the sprites' data for the vertex stage to place from then on.
    /// Every sprite goes up again at the next draw.
    void layOut();
    // For a batch that holds no animated sprite, and, from its first animation on, with the
    // vertex stage that plays them.
    Programs m_stillPrograms;
    Programs m_animatedPrograms;
    bool m_field = false;

    // The animations, and their frame tables as the vertex stage reads them.
    std::vector<Animation> m_animations;
    std::vector<std::uint16_t> m_animationPages;
    Texture m_frames{1, GL_TEXTURE_2D};
    float m_time = 0.0f;
    // Told to ids, so that another batch's ids name nothing here.
    std::uint32_t m_identity = 0;

    // Sprites by slot; a slot holds a sprite while its generation is odd.
    std::vector<Sprite> m_sprites;
    std::vector<std::uint32_t> m_generations;
    std::vector<std::uint32_t> m_free;
    std::size_t m_held = 0;
    // Sprites held whose tint is not the opaque white, and that play an animation.
    std::size_t m_tinted = 0;
    std::size_t m_animated = 0;
    // How far a sprite's corners reach from its position, over every sprite since the last
    // clear: the margins culling keeps.
    glm::vec2 m_reachLow{0.0f};
    glm::vec2 m_reachHigh{0.0f};

    // Per slot, the block it is filed in and whether it joined that block since its last sort.
    mutable std::vector<std::uint32_t> m_filing;
    // Blocks by id; the ids in drawing order, with the first key of each; ids free for reuse.
    mutable std::vector<Block> m_blocks;
    mutable std::vector<std::uint32_t> m_order;
    mutable std::vector<Key> m_firsts;
    mutable std::vector<std::uint32_t> m_spare;
    // Kept between sorts, so that they allocate nothing.
    mutable std::vector<Key> m_keys;
    mutable std::vector<std::uint32_t> m_merged;

    // The slots whose sprites the buffer holds, in drawing order, and the next draw's; per slot,
    // whether its sprite was edited since the last draw; whether anything was, and the view's
    // bounds, as of the last draw.
    mutable std::vector<std::uint32_t> m_shown;
    mutable std::vector<std::uint32_t> m_next;
    mutable std::vector<bool> m_changed;
    // A chunk of instances, each four times over, on its way to the buffer.
    mutable std::vector<float> m_vertices;
    // Runs of unedited sprites from their rank in the buffer to their rank in the next draw; per
    // rank of the next draw, whether its data is in place; the store moved runs pass through.
    struct Run {
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        std::uint32_t count = 0;
    };
    mutable std::vector<Run> m_runs;
    mutable std::vector<bool> m_kept;
    mutable std::unique_ptr<Mesh> m_scratch;
    mutable std::size_t m_capacity = 0; // instances the buffer has room for
    mutable bool m_edited = false;
    mutable glm::vec2 m_viewLow{0.0f};
    mutable glm::vec2 m_viewHigh{0.0f};

    std::unique_ptr<ShapeBatch> m_shapes;
    // With shapes, the gathered sprites' keys, so that shapes edited alone gather nothing again;
    // where the shapes fall among those sprites: before the sprite of the first rank, the shapes
    // up to the second; and the shapes' sorts the cuts were found after, 0 for none.
    mutable std::vector<Key> m_shownKeys;
    mutable std::vector<std::pair<std::size_t, std::size_t>> m_cuts;
    mutable std::uint64_t m_shapeSorts = 0;

    // Each page's alpha, bottom row first, read at the first pick on the page; a pick's
    // candidates.
    mutable std::vector<std::vector<std::uint8_t>> m_alpha;
    mutable std::vector<std::uint32_t> m_candidates;
};

} // namespace kelo
