#pragma once

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/engine/SpriteId.hpp>
#include <kelo/text/Font.hpp>
#include <kelo/text/GlyphAtlas.hpp>
#include <kelo/text/TextLayout.hpp>

#include <glm/glm.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kelo {

/// Texts drawn as sprites: each glyph is one sprite of the batch of its glyph page, so that a
/// world label sorts among the sprites of that batch in the isometric order (a name above a
/// unit goes behind the tree in front of it), and a layer of labels is one draw per page. The
/// glyphs' texels are FreeType's, at pen positions snapped to whole pixels, so that text drawn
/// at 1:1 is sharp. Drawn through a renderer whose camera stays put, it is screen-space text.
class TextBatch final : public DrawGroup {
public:
    /// Where and how a text is drawn.
    struct Label {
        /// The first line's baseline origin, in the camera's units (pixels at 1:1).
        glm::vec2 position{0.0f};
        /// The first key of the drawing order, as a sprite's.
        float depth = 0.0f;
        /// Multiplied into the glyphs; colour glyphs keep their colours and take only its alpha.
        glm::vec4 colour{1.0f};
    };

    /// Names one text of the batch until it is removed.
    struct Id {
        std::uint32_t slot = 0;
        std::uint32_t generation = 0;
        bool operator==(const Id&) const = default;
    };

    /// Texts whose glyphs `atlas` holds, rendered as `rendering` says: pixels for text drawn
    /// at 1:1, distance fields for text in a world that zooms. The batch shares the atlas.
    explicit TextBatch(std::shared_ptr<GlyphAtlas> atlas,
                       GlyphAtlas::Rendering rendering = GlyphAtlas::Rendering::Pixels);

    /// Adds `layout`, shaped in `font`, as `label` says; returns its id.
    Id add(const Font& font, const TextLayout& layout, const Label& label);
    /// Replaces the text `id` names. Throws std::out_of_range naming an id the batch does not
    /// hold.
    void set(Id id, const Font& font, const TextLayout& layout, const Label& label);
    /// Moves or recolours the text `id` names, its glyphs as they are.
    void set(Id id, const Label& label);
    /// Removes the text `id` names. Throws std::out_of_range naming an id the batch does not
    /// hold.
    void remove(Id id);
    /// The number of texts held.
    std::size_t size() const { return m_texts.size() - m_free.size(); }

    /// Bounds the time a draw spends rasterising glyphs seen for the first time; the glyphs left
    /// over wait for the next draws, each text showing its glyphs from its first one as they
    /// are ready, so that a page of new words never stalls a frame. Zero, the default, rasterises
    /// every glyph of a text when it is added or set.
    void setGlyphBudget(std::chrono::microseconds budget) { m_budget = budget; }
    /// Whether every glyph of every text is placed: none waits for a draw's budget.
    bool ready() const { return m_pending.empty(); }

    /// The sprite batch of glyph page `page`, made if there was none: sprites added to it whose
    /// pictures are on that page sort among the texts' glyphs.
    SpriteBatch& sprites(std::size_t page);

    /// Draws every page's batch in page order; first places again the texts whose glyphs an
    /// atlas page gave up since the last draw.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

private:
    struct Text {
        Font font;
        std::vector<TextLayout::Glyph> glyphs;
        float size = 0.0f;
        Label label;
        std::vector<std::pair<std::uint32_t, SpriteId>> sprites; // page, sprite
        std::size_t placed = 0;       // of `glyphs`, from the first, given their sprites (or none)
        std::uint32_t generation = 0; // odd while held
        bool pending = false;         // listed in `m_pending`
    };
    using Clock = std::chrono::steady_clock;

    Text& held(Id id);
    SpriteBatch& batch(std::size_t page) const;
    /// Gives sprites to the text's glyphs not placed yet, as an add or a set does: under a
    /// budget only those rasterised already.
    void place(Text& text) const;
    /// Gives sprites to the text's glyphs not placed yet, rasterising new ones until `deadline`
    /// has passed, then sets `spent`. Stops at a glyph to rasterise once spent, and lists the
    /// text as pending.
    void place(Text& text, Clock::time_point deadline, bool& spent) const;
    void unplace(Text& text) const;

    std::shared_ptr<GlyphAtlas> m_atlas;
    GlyphAtlas::Rendering m_rendering;
    mutable std::vector<std::unique_ptr<SpriteBatch>> m_batches; // by page
    mutable std::vector<Text> m_texts;
    std::vector<std::uint32_t> m_free;
    mutable std::uint64_t m_evictions = 0;
    std::chrono::microseconds m_budget{0};
    // Slots of texts with glyphs still to place; swapped with the other at each draw, so that
    // neither allocates once grown.
    mutable std::vector<std::uint32_t> m_pending;
    mutable std::vector<std::uint32_t> m_placing;
};

} // namespace kelo
