#pragma once

#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace kelo {

class FontFace;
class TextureBuffer;

/// Rasterised glyphs, packed into pages of one size as they are first asked for: a page is an
/// `Atlas` a sprite batch draws from. When no page has room another is added, up to the limit;
/// at the limit the page least recently used is emptied for the new glyph, and `evictions()`
/// tells holders of glyphs to ask again (pages holding pictures of the game's are never emptied).
/// A glyph is never dropped: one that cannot fit a page is an error. Glyphs are kept as
/// FreeType's pixels, or as distance fields for text drawn at any zoom; each page holds one kind.
class GlyphAtlas {
public:
    /// What a glyph's texels hold.
    enum class Rendering {
        /// FreeType's coverage as alpha under white: exact at 1:1.
        Pixels,
        /// The distance to the outline as alpha, 0.5 on it, falling by 1/(2 `FieldSpread`) a
        /// texel outwards: edges stay sharp when zoomed, drawn by a fragment stage that thresholds
        /// it.
        DistanceField,
    };
    /// How far, in texels, a distance field reaches beyond the outline: the margin each field
    /// glyph carries, and what its alpha's range spans. The field fragment stage assumes it.
    static constexpr float FieldSpread = 4.0f;

    /// Where a glyph is and how it sits on the pen.
    struct Glyph {
        std::uint32_t page = 0;
        /// Its texels; empty for a glyph that draws nothing, as a space.
        Atlas::Rect rect;
        /// From the pen's position to the lower left corner of the texels, in pixels.
        glm::vec2 offset{0.0f};
        /// The size drawn, in pixels: the texels' own, or a colour bitmap's scaled to the size.
        glm::vec2 size{0.0f};
        /// Whether the texels carry their own colour (emoji), which no tint should replace.
        bool colour = false;
    };

    /// Pages of `side` × `side` texels, at most `pageLimit` of them (0: no limit).
    explicit GlyphAtlas(unsigned int side = 1024, std::size_t pageLimit = 0);
    ~GlyphAtlas();

    GlyphAtlas(const GlyphAtlas&) = delete; // pages are handed to batches by reference
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;
    GlyphAtlas(GlyphAtlas&&) = delete;
    GlyphAtlas& operator=(GlyphAtlas&&) = delete;

    /// Glyph `id` of `face` at `size` pixels per em, as FreeType renders it with light hinting
    /// (colour bitmaps from the nearest strike), rasterised and packed on first use; as a
    /// distance field of that raster when asked for, except colour glyphs, which stay pixels.
    /// Throws std::length_error naming a glyph too large for a page.
    Glyph glyph(const FontFace& face, std::uint32_t id, float size,
                Rendering rendering = Rendering::Pixels);
    /// Whether that glyph is rasterised already, so that `glyph` costs no rasterising.
    bool holds(const FontFace& face, std::uint32_t id, float size,
               Rendering rendering = Rendering::Pixels) const;

    /// Packs a picture of the game's own (any format `TextureBuffer` holds) into a page, which
    /// is then never emptied: sprites showing it sort among the texts of that page's batch.
    /// Throws std::length_error for a picture too large for a page.
    Glyph insert(const TextureBuffer& picture);

    std::size_t pageCount() const { return m_pages.size(); }
    /// Page `index`, for a batch to draw from; throws std::out_of_range past `pageCount()`.
    const Atlas& page(std::size_t index) const;
    /// What the texels of page `index` hold; throws std::out_of_range past `pageCount()`.
    Rendering rendering(std::size_t index) const;
    /// Pages emptied so far: when it changes, glyphs asked for before may have gone.
    std::uint64_t evictions() const { return m_evictions; }
    /// The number of glyphs held.
    std::size_t size() const { return m_glyphs.size(); }

private:
    struct Key {
        const FontFace* face;
        std::uint32_t id;
        std::int32_t size; // 1/64 pixel
        Rendering rendering;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const;
    };
    struct Page;

    static Key keyOf(const FontFace& face, std::uint32_t id, float size, Rendering rendering);

    Glyph place(unsigned int width, unsigned int height, const std::vector<unsigned char>& rgba,
                Rendering rendering);
    /// Replaces the coverage in `m_texels`, `width` × `height`, by its distance field, grown by
    /// `FieldSpread` on every side.
    void makeField(unsigned int width, unsigned int height);
    /// Squared distances along one line of `count` values `stride` apart, in place.
    void envelope(double* values, std::size_t count, std::size_t stride);

    unsigned int m_side;
    std::size_t m_pageLimit;
    std::vector<std::unique_ptr<Page>> m_pages;
    std::unordered_map<Key, Glyph, KeyHash> m_glyphs;
    std::uint64_t m_clock = 0;
    std::uint64_t m_evictions = 0;
    // Kept from glyph to glyph.
    std::vector<unsigned char> m_texels;
    std::vector<unsigned char> m_framed;
    std::vector<double> m_outside; // squared distances, for the fields
    std::vector<double> m_inside;
    std::vector<double> m_line;
    std::vector<double> m_bounds;
    std::vector<unsigned int> m_hull;
};

} // namespace kelo
