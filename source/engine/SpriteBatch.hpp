#pragma once

#include <kelo/buffer/VertexArray.hpp>
#include <kelo/buffer/VerticeBuffer.hpp>
#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/SpriteId.hpp>
#include <kelo/scene/Sprite.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/texture/Texture.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kelo {

class Atlas;

/// Draws sprites from one atlas in isometric order: by decreasing depth, then y, then x, and by
/// slot among equal keys. Each sprite is one instance of a buffer that stays on the GPU in that
/// order; a draw uploads only what changed since the last one and draws, in one call per run,
/// only the runs of sprites that can reach the camera's view. The batch keeps copies of
/// everything it needs, the atlas's texture included, so it refers to nothing of the caller's.
/// While every sprite has the opaque white tint, the batch draws with a fragment stage that
/// leaves the tint out: the same picture, at less cost per pixel on a software rasteriser.
class SpriteBatch final : public DrawGroup {
public:
    /// Takes the sprite shaders' programs, linked once for every batch; the sprites will show
    /// rectangles of `atlas`.
    explicit SpriteBatch(const Atlas& atlas);

    SpriteBatch(const SpriteBatch&) = delete; // one owner per GL name
    SpriteBatch& operator=(const SpriteBatch&) = delete;
    /// Takes `other`'s sprites and buffer; `other` is left only to be destroyed or assigned to.
    SpriteBatch(SpriteBatch&& other) noexcept = default;
    /// Drops its own sprites and buffer, then takes `other`'s, as the move constructor does.
    SpriteBatch& operator=(SpriteBatch&& other) noexcept = default;

    /// Takes a copy of `sprite` and returns its id, valid until the sprite is removed. Throws
    /// std::out_of_range naming a rectangle outside the atlas, and then changes nothing.
    SpriteId add(const Sprite& sprite);
    /// Replaces the sprite `id` names; it is placed again in the order by the next draw. Throws
    /// std::out_of_range naming an id the batch does not hold or a rectangle outside the atlas.
    void set(SpriteId id, const Sprite& sprite);
    /// The sprite `id` names; throws std::out_of_range naming an id the batch does not hold.
    const Sprite& get(SpriteId id) const;
    /// Removes the sprite `id` names; its id names nothing afterwards. Throws std::out_of_range
    /// naming an id the batch does not hold.
    void remove(SpriteId id);
    /// Removes every sprite; every id names nothing afterwards.
    void clear();
    /// The number of sprites held.
    std::size_t size() const { return m_order.size() + m_pending.size(); }

    /// Uploads what changed, then draws the sprites that can reach the camera's view into the
    /// bound framebuffer; the window and the texture list are not used. Leaves the batch's vertex
    /// array, program and the atlas on unit 0 bound.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

private:
    /// A run of ranks of the drawing order, first up to but not including last.
    using Run = std::pair<std::uint32_t, std::uint32_t>;

    std::uint32_t held(SpriteId id) const;
    void check(const Sprite& sprite) const;
    void reach(const Sprite& sprite);
    /// Whether the sprite in `a` comes before the sprite in `b`.
    bool before(std::uint32_t a, std::uint32_t b) const;
    /// Takes the sprites added since into the order.
    void settle() const;
    void touch(std::uint32_t first, std::uint32_t last) const;
    void upload() const;
    void cull(const Camera& camera) const;
    void emit(std::uint32_t first, std::uint32_t last) const;

    Texture m_texture;
    glm::vec2 m_atlasSize{1.0f};
    // On the heap, so that the batch can move: the buffer refers to its vertex array.
    std::unique_ptr<VertexArray> m_vertexArray = std::make_unique<VertexArray>(false);
    std::unique_ptr<VerticeBuffer> m_instances; // rewritten by the draws
    // Shared by every batch: with the tint, and without it for a batch that has none.
    std::shared_ptr<const Program> m_program;
    std::shared_ptr<const Program> m_untintedProgram;

    // Sprites by slot; a slot holds a sprite while its generation is odd.
    std::vector<Sprite> m_sprites;
    std::vector<std::uint32_t> m_generations;
    std::vector<std::uint32_t> m_free;
    // Sprites held whose tint is not the opaque white.
    std::size_t m_tinted = 0;
    // How far a sprite's corners reach from its position, over every sprite since the last
    // clear: the margins culling keeps.
    glm::vec2 m_reachLow{0.0f};
    glm::vec2 m_reachHigh{0.0f};

    // Brought up to date by the next edit or draw that needs them: the slots in drawing order,
    // the slots added since, and the runs of ranks whose instances are stale.
    mutable std::vector<std::uint32_t> m_order;
    mutable std::vector<std::uint32_t> m_pending;
    mutable std::vector<Run> m_dirty;
    mutable std::size_t m_capacity = 0; // instances the buffer has room for
    // Kept between draws so that a frame allocates nothing.
    mutable std::vector<float> m_staging;
    mutable std::vector<Run> m_runs;
};

} // namespace kelo
