/*
 * Turns glyph ids into RGBA texels packed on square pages, and remembers where each one went. On a
 * miss FreeType rasterises into `m_texels`, `makeField` may replace that raster by a distance
 * field, and `place` finds room, adds a page or empties the least recently used one. Pictures also
 * go through `place`, but are not remembered and pin their page. The clock and the scratch vectors
 * are shared by these steps, so two calls that add glyphs must not overlap.
 */
#include <kelo/text/GlyphAtlas.hpp>

#include <kelo/text/FontFace.hpp>
#include <kelo/texture/Texture.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H

// Kept inside the library: its functions are no symbols of kelo's.
#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace kelo {

/// A page: its atlas and the room left in it, packed a glyph at a time.
struct GlyphAtlas::Page {
    explicit Page(unsigned int side) : atlas(side, side), nodes(side) { empty(); }

    void empty() {
        stbrp_init_target(&packer, static_cast<int>(atlas.width()),
                          static_cast<int>(atlas.height()), nodes.data(),
                          static_cast<int>(nodes.size()));
    }

    Atlas atlas;
    // Keeps pointers into itself and into `nodes`, so a page must stay where it was made: the
    // atlas holds it by `unique_ptr`.
    stbrp_context packer{};
    std::vector<stbrp_node> nodes;
    std::uint64_t used = 0; // the atlas's clock when a glyph of it was last asked for
    bool pinned = false;    // holds pictures of the game's, which no one asks for again
    Rendering rendering = Rendering::Pixels;
};

namespace {

// Transparent texels round each glyph, so that filtering at its edge reads nothing else.
constexpr unsigned int Border = 1;

/// The strike of a bitmap face nearest above `pixels`, or its largest.
int strike(FT_Face face, float pixels) {
    int best = 0;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
        const float ppem = static_cast<float>(face->available_sizes[i].y_ppem) / 64.0f;
        const float bestPpem = static_cast<float>(face->available_sizes[best].y_ppem) / 64.0f;
        // A strike at or above the size beats a smaller one, and the nearer of two such wins;
        // while none reaches the size, the larger wins. Of 20, 32, 64 and 96, a size of 40 takes
        // 64 and 120 takes 96.
        if ((ppem >= pixels && (bestPpem < pixels || ppem < bestPpem)) ||
            (bestPpem < pixels && ppem > bestPpem)) {
            best = i;
        }
    }
    return best;
}

} // namespace

// The rendering is left out: equal keys still hash alike, and a glyph's pixels and its field,
// which then share a hash, are told apart by the key's `==`.
std::size_t GlyphAtlas::KeyHash::operator()(const Key& key) const {
    const auto face = reinterpret_cast<std::uintptr_t>(key.face);
    return std::hash<std::uint64_t>()((std::uint64_t{key.id} << 32 | std::uint32_t(key.size)) ^
                                      (face * 0x9E3779B97F4A7C15ull));
}

GlyphAtlas::GlyphAtlas(unsigned int side, std::size_t pageLimit)
    : m_side(side), m_pageLimit(pageLimit) {}

GlyphAtlas::~GlyphAtlas() = default;

const Atlas& GlyphAtlas::page(std::size_t index) const {
    if (index >= m_pages.size()) {
        throw std::out_of_range("no page " + std::to_string(index) + " in a glyph atlas of " +
                                std::to_string(m_pages.size()));
    }
    return m_pages[index]->atlas;
}

GlyphAtlas::Rendering GlyphAtlas::rendering(std::size_t index) const {
    page(index);
    return m_pages[index]->rendering;
}

// Sizes are rounded to 1/64 pixel, so 16 and 16.004 both become 1024. The face counts by its
// address and must outlive its glyphs here: another face at that address would match them.
GlyphAtlas::Key GlyphAtlas::keyOf(const FontFace& face, std::uint32_t id, float size,
                                  Rendering rendering) {
    // A colour bitmap has no outline to measure distances to.
    return {&face, id, static_cast<std::int32_t>(std::lround(size * 64.0f)),
            face.colour() ? Rendering::Pixels : rendering};
}

bool GlyphAtlas::holds(const FontFace& face, std::uint32_t id, float size,
                       Rendering rendering) const {
    return m_glyphs.contains(keyOf(face, id, size, rendering));
}

GlyphAtlas::Glyph GlyphAtlas::glyph(const FontFace& face, std::uint32_t id, float size,
                                    Rendering rendering) {
    const Key key = keyOf(face, id, size, rendering);
    ++m_clock;
    if (const auto found = m_glyphs.find(key); found != m_glyphs.end()) {
        m_pages[found->second.page]->used = m_clock;
        return found->second;
    }

    FT_Face ft = face.freetype();
    const bool colour = face.colour();
    float scale = 1.0f;
    if (colour) {
        // Selected before its size is read below. For 32 pixels from a strike of 128 the scale is
        // 0.25: 136 texels are drawn 34 pixels wide.
        FT_Select_Size(ft, strike(ft, size));
        scale = size / static_cast<float>(ft->size->metrics.y_ppem);
    } else {
        // At 72 dpi a point is a pixel, so the key's 1/64 pixels are FreeType's unit; a width of 0
        // means the same as the height.
        FT_Set_Char_Size(ft, 0, key.size, 72, 72);
    }
    const FT_Int32 flags =
        colour ? FT_LOAD_COLOR | FT_LOAD_RENDER : FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT;
    Glyph placed;
    if (FT_Load_Glyph(ft, id, flags) == 0) {
        const FT_Bitmap& bitmap = ft->glyph->bitmap;
        unsigned int width = bitmap.width;
        unsigned int height = bitmap.rows;
        // Rows bottom first, as the atlas takes them; coverage as alpha under white.
        m_texels.assign(std::size_t{width} * height * 4, 0);
        for (unsigned int y = 0; y < height; ++y) {
            const unsigned char* row =
                bitmap.buffer + static_cast<std::ptrdiff_t>(height - 1 - y) * bitmap.pitch;
            unsigned char* out = m_texels.data() + std::size_t{y} * width * 4;
            for (unsigned int x = 0; x < width; ++x, out += 4) {
                if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
                    // Premultiplied blue, green, red, alpha; blending wants them straight.
                    const unsigned char* texel = row + x * 4;
                    const unsigned int alpha = texel[3];
                    for (unsigned int c = 0; c < 3; ++c) {
                        // Half of alpha added before dividing rounds to nearest: 64 under alpha
                        // 128 gives (16320 + 64) / 128 = 128. Alpha 0 would divide by zero.
                        out[c] = alpha == 0 ? 0
                                            : static_cast<unsigned char>(std::min(
                                                  255u, (texel[2 - c] * 255u + alpha / 2) / alpha));
                    }
                    out[3] = static_cast<unsigned char>(alpha);
                } else {
                    const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
                    const unsigned int bits = row[x / 8];
                    // Mono has one bit a texel, the highest leftmost: x = 10 is in byte 1, shifted
                    // by 5, and gives 0 or 255.
                    const auto coverage = static_cast<unsigned char>(
                        mono ? ((bits >> (7u - x % 8u)) & 1u) * 255u : unsigned{row[x]});
                    out[0] = out[1] = out[2] = 255;
                    out[3] = coverage;
                }
            }
        }
        // FreeType measures the top row up from the baseline: a top of 12 and a height of 15 put
        // the bottom edge at -3.
        glm::vec2 offset(static_cast<float>(ft->glyph->bitmap_left),
                         static_cast<float>(ft->glyph->bitmap_top) - static_cast<float>(height));
        glm::vec2 extent(static_cast<float>(width), static_cast<float>(height));
        if (width > 0 && height > 0) {
            if (key.rendering == Rendering::DistanceField) {
                // Takes the raster's own size, so width and height grow only after it: 10 x 12
                // becomes 18 x 20.
                makeField(width, height);
                const auto margin = static_cast<unsigned int>(FieldSpread);
                width += 2 * margin;
                height += 2 * margin;
                offset -= FieldSpread;
                extent += 2.0f * FieldSpread;
            }
            // Returns a fresh `Glyph` with only page and rect filled in, so the other fields are
            // set after it.
            placed = place(width, height, m_texels, key.rendering);
        }
        placed.offset = offset * scale;
        placed.size = extent * scale;
        placed.colour = bitmap.pixel_mode == FT_PIXEL_MODE_BGRA;
    }
    // Stored last: `place` may erase the entries of a page it empties, and throws for a glyph too
    // large, which is then not stored.
    return m_glyphs.emplace(key, placed).first->second;
}

// Nothing is entered in `m_glyphs`: each call packs another copy, and only the returned `Glyph`
// says where it is.
GlyphAtlas::Glyph GlyphAtlas::insert(const TextureBuffer& picture) {
    const TextureBuffer texels = picture.expanded(true);
    const std::vector<unsigned char> rgba(
        texels.data_ptr(), texels.data_ptr() + std::size_t{texels.width()} * texels.height() * 4);
    ++m_clock;
    Glyph placed = place(texels.width(), texels.height(), rgba, Rendering::Pixels);
    m_pages[placed.page]->pinned = true;
    placed.size =
        glm::vec2(static_cast<float>(texels.width()), static_cast<float>(texels.height()));
    placed.colour = true;
    return placed;
}

GlyphAtlas::Glyph GlyphAtlas::place(unsigned int width, unsigned int height,
                                    const std::vector<unsigned char>& rgba, Rendering rendering) {
    // Tested before anything changes. On a side of 1024 the largest glyph is 1022 texels, a
    // field's margins included.
    if (width + 2 * Border > m_side || height + 2 * Border > m_side) {
        throw std::length_error("a glyph of " + std::to_string(width) + " x " +
                                std::to_string(height) + " cannot fit a glyph page of " +
                                std::to_string(m_side) + " x " + std::to_string(m_side));
    }
    stbrp_rect room{};
    room.w = static_cast<stbrp_coord>(width + 2 * Border);
    room.h = static_cast<stbrp_coord>(height + 2 * Border);
    std::size_t index = 0;
    for (; index < m_pages.size(); ++index) {
        // The kind is compared first because a successful packing takes the room at once.
        if (m_pages[index]->rendering == rendering &&
            stbrp_pack_rects(&m_pages[index]->packer, &room, 1) == 1) {
            break;
        }
    }
    if (index == m_pages.size()) {
        // The page least recently used gives up its glyphs, unless it holds pictures; an emptied
        // page takes the kind of glyph it is emptied for.
        const auto oldest =
            std::min_element(m_pages.begin(), m_pages.end(), [](const auto& a, const auto& b) {
                // False sorts before true, so a pinned page comes first only when all are pinned.
                return std::make_pair(a->pinned, a->used) < std::make_pair(b->pinned, b->used);
            });
        // With no pages yet `oldest` is the end, and the tests before it keep it from being read.
        // When all pages are pinned, one is added even at the limit.
        if (m_pageLimit == 0 || m_pages.size() < m_pageLimit || (*oldest)->pinned) {
            m_pages.push_back(std::make_unique<Page>(m_side));
        } else {
            index = static_cast<std::size_t>(oldest - m_pages.begin());
            std::erase_if(m_glyphs, [&](const auto& entry) { return entry.second.page == index; });
            m_pages[index]->empty();
            ++m_evictions;
        }
        m_pages[index]->rendering = rendering;
        // Fields are read between texels; pixels at 1:1, exactly. A copy names the same texture.
        Texture texture = m_pages[index]->atlas.texture();
        texture.setSmoothing(rendering == Rendering::DistanceField);
        // Cannot fail: the page is empty and the size was checked above.
        stbrp_pack_rects(&m_pages[index]->packer, &room, 1);
    }
    Page& page = *m_pages[index];
    page.used = m_clock;
    // The glyph with its transparent border, written at once.
    const unsigned int w = width + 2 * Border;
    const unsigned int h = height + 2 * Border;
    std::vector<unsigned char>& framed = m_framed;
    framed.assign(std::size_t{w} * h * 4, 0);
    for (unsigned int y = 0; y < height; ++y) {
        // For a width of 10, w is 12 and the first row starts at texel 13. The border is written
        // too, as an emptied page still has old texels.
        std::copy_n(rgba.data() + std::size_t{y} * width * 4, std::size_t{width} * 4,
                    framed.data() + ((std::size_t{y} + Border) * w + Border) * 4);
    }
    const auto x = static_cast<std::uint16_t>(room.x);
    const auto y = static_cast<std::uint16_t>(room.y);
    page.atlas.write({x, y, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)},
                     framed.data());
    Glyph placed;
    placed.page = static_cast<std::uint32_t>(index);
    placed.rect = {static_cast<std::uint16_t>(x + Border), static_cast<std::uint16_t>(y + Border),
                   static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)};
    return placed;
}

void GlyphAtlas::makeField(unsigned int width, unsigned int height) {
    const auto margin = static_cast<unsigned int>(FieldSpread);
    const std::size_t w = width + 2 * margin;
    const std::size_t h = height + 2 * margin;
    // Squared distances to the nearest texel inside and outside; a texel partly covered lies
    // off the outline by about its coverage's distance from a half.
    constexpr double Far = 1e20;
    // All texels start as outside, which is right for the margin and for coverage 0. `Far` is
    // finite because `envelope` subtracts values from each other, and infinity less infinity is no
    // number.
    m_outside.assign(w * h, Far);
    m_inside.assign(w * h, 0.0);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            const double coverage = m_texels[(y * width + x) * 4 + 3] / 255.0;
            const std::size_t at = (y + margin) * w + x + margin;
            if (coverage >= 1.0) {
                m_outside[at] = 0.0;
                m_inside[at] = Far;
            } else if (coverage > 0.0) {
                // A coverage of 0.25 puts 0.0625 in `m_outside` and 0 in `m_inside`; 0.75 is the
                // reverse, and 0.5 leaves both 0.
                const double off = 0.5 - coverage;
                m_outside[at] = off > 0.0 ? off * off : 0.0;
                m_inside[at] = off < 0.0 ? off * off : 0.0;
            }
        }
    }
    // A squared distance is a sum over x and y, so a pass down the columns, then one along the
    // rows of its results, covers the plane.
    for (std::vector<double>* grid : {&m_outside, &m_inside}) {
        for (std::size_t x = 0; x < w; ++x) {
            envelope(grid->data() + x, h, w);
        }
        for (std::size_t y = 0; y < h; ++y) {
            envelope(grid->data() + y * w, w, 1);
        }
    }
    m_texels.resize(w * h * 4);
    for (std::size_t i = 0; i < w * h; ++i) {
        const double distance = std::sqrt(m_outside[i]) - std::sqrt(m_inside[i]); // > 0 outside
        // With a spread of 4, the outline gives 0.5 and 128, 2 texels outside gives 0.25 and 64,
        // and 4 or more outside gives 0.
        const double field = std::clamp(0.5 - distance / (2.0 * FieldSpread), 0.0, 1.0);
        m_texels[i * 4] = m_texels[i * 4 + 1] = m_texels[i * 4 + 2] = 255;
        m_texels[i * 4 + 3] = static_cast<unsigned char>(std::lround(field * 255.0));
    }
}

void GlyphAtlas::envelope(double* values, std::size_t count, std::size_t stride) {
    // The lower envelope of the parabolas (q - p)² + f(p), one rooted at each p (Felzenszwalb and
    // Huttenlocher): linear in the line's length.
    m_line.resize(count);
    m_bounds.resize(count + 1);
    m_hull.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        m_line[i] = values[i * stride];
    }
    // Where the parabolas of q and p cross; q must differ from p. With both values 0, 3 and 0
    // cross at 9 / 6 = 1.5.
    const auto meet = [&](std::size_t q, std::size_t p) {
        const auto dq = static_cast<double>(q);
        const auto dp = static_cast<double>(p);
        return (m_line[q] + dq * dq - (m_line[p] + dp * dp)) / (2.0 * (dq - dp));
    };
    constexpr double Infinity = std::numeric_limits<double>::infinity();
    std::size_t k = 0;
    m_hull[0] = 0;
    m_bounds[0] = -Infinity;
    m_bounds[1] = Infinity;
    for (std::size_t q = 1; q < count; ++q) {
        double s = meet(q, m_hull[k]);
        // A root whose stretch would begin at or after the crossing is hidden and dropped. The
        // first bound is minus infinity and crossings are finite, so `k` stops at 0.
        while (s <= m_bounds[k]) {
            --k;
            s = meet(q, m_hull[k]);
        }
        ++k;
        m_hull[k] = static_cast<unsigned int>(q);
        m_bounds[k] = s;
        m_bounds[k + 1] = Infinity;
    }
    k = 0;
    for (std::size_t q = 0; q < count; ++q) {
        while (m_bounds[k + 1] < static_cast<double>(q)) {
            ++k;
        }
        const double d = static_cast<double>(q) - static_cast<double>(m_hull[k]);
        values[q * stride] = d * d + m_line[m_hull[k]];
    }
}

} // namespace kelo
