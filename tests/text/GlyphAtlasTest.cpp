#include <kelo/text/Font.hpp>
#include <kelo/text/FontFace.hpp>
#include <kelo/text/GlyphAtlas.hpp>

#include "support/Fonts.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

class GlyphAtlasTest : public test::GlTest {
protected:
    /// Whether the glyph's texels in its page are FreeType's own bitmap of it, alpha for
    /// coverage under white, its border transparent.
    static void expectFreeTypes(const GlyphAtlas& atlas, const GlyphAtlas::Glyph& glyph,
                                const FontFace& face, std::uint32_t id, float size) {
        FT_Face ft = face.freetype();
        FT_Set_Char_Size(ft, 0, std::lround(size * 64.0f), 72, 72);
        ASSERT_EQ(FT_Load_Glyph(ft, id, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT), 0);
        const FT_Bitmap& bitmap = ft->glyph->bitmap;
        ASSERT_EQ(glyph.rect.width, bitmap.width);
        ASSERT_EQ(glyph.rect.height, bitmap.rows);
        if (bitmap.width == 0 || bitmap.rows == 0) {
            return; // nothing to draw, no texels
        }
        EXPECT_EQ(glyph.offset, glm::vec2(ft->glyph->bitmap_left,
                                          ft->glyph->bitmap_top - static_cast<int>(bitmap.rows)));
        const Atlas& page = atlas.page(glyph.page);
        const std::vector<unsigned char> texels =
            test::level0(page.texture(), GL_RGBA, std::size_t{page.width()} * page.height() * 4);
        const auto alpha = [&](int x, int y) {
            return static_cast<int>(
                texels[(static_cast<std::size_t>(y) * page.width() + static_cast<std::size_t>(x)) *
                           4 +
                       3]);
        };
        int wrong = 0;
        for (int y = -1; y <= static_cast<int>(bitmap.rows); ++y) {
            for (int x = -1; x <= static_cast<int>(bitmap.width); ++x) {
                const bool inside = x >= 0 && y >= 0 && x < static_cast<int>(bitmap.width) &&
                                    y < static_cast<int>(bitmap.rows);
                // Bitmap rows run from the top, the page's from the bottom.
                const int expected =
                    inside
                        ? bitmap.buffer[(static_cast<int>(bitmap.rows) - 1 - y) * bitmap.pitch + x]
                        : 0;
                wrong += std::abs(alpha(glyph.rect.x + x, glyph.rect.y + y) - expected) > 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "glyph " << id;
    }

    const Font m_font{test::fonts::Sans};
};

// Pages are added as glyphs fill them, and every glyph asked for is where its entry says, as
// FreeType draws it.
TEST_F(GlyphAtlasTest, AddsPagesAndKeepsEveryGlyph) {
    GlyphAtlas atlas(64);
    const FontFace& face = m_font.face(0);
    std::vector<GlyphAtlas::Glyph> glyphs;
    for (std::uint32_t id = 36; id < 100; ++id) {
        glyphs.push_back(atlas.glyph(face, id, 20.0f));
    }
    EXPECT_GT(atlas.pageCount(), 2u);
    EXPECT_EQ(atlas.evictions(), 0u);
    EXPECT_EQ(atlas.size(), 64u);
    for (std::uint32_t id = 36; id < 100; ++id) {
        expectFreeTypes(atlas, glyphs[id - 36], face, id, 20.0f);
        // Asked again, the same place.
        EXPECT_EQ(atlas.glyph(face, id, 20.0f).rect, glyphs[id - 36].rect);
    }
}

// At its page limit the atlas empties the page used longest ago; a glyph asked for again is
// drawn again, never lost.
TEST_F(GlyphAtlasTest, EvictsTheLeastRecentlyUsedPage) {
    GlyphAtlas atlas(64, 2);
    const FontFace& face = m_font.face(0);
    const GlyphAtlas::Glyph first = atlas.glyph(face, 36, 20.0f);
    std::uint32_t id = 37;
    while (atlas.pageCount() < 2) {
        atlas.glyph(face, id++, 20.0f);
    }
    // The second page is now the older one: the first glyph's is used again.
    atlas.glyph(face, 36, 20.0f);
    const std::uint32_t secondPageGlyph = id - 1;
    while (atlas.evictions() == 0) {
        atlas.glyph(face, 36, 20.0f);
        atlas.glyph(face, id++, 20.0f);
    }
    EXPECT_EQ(atlas.pageCount(), 2u);
    EXPECT_EQ(atlas.glyph(face, 36, 20.0f).page, first.page);
    expectFreeTypes(atlas, atlas.glyph(face, 36, 20.0f), face, 36, 20.0f);
    const GlyphAtlas::Glyph again = atlas.glyph(face, secondPageGlyph, 20.0f);
    expectFreeTypes(atlas, again, face, secondPageGlyph, 20.0f);
    expectFreeTypes(atlas, atlas.glyph(face, id - 1, 20.0f), face, id - 1, 20.0f);
}

// A space has no texels; a glyph larger than a page is an error naming its size.
TEST_F(GlyphAtlasTest, RefusesAGlyphLargerThanAPage) {
    GlyphAtlas atlas(32);
    const FontFace& face = m_font.face(0);
    EXPECT_EQ(atlas.glyph(face, 3, 20.0f).rect.width, 0); // the space
    try {
        atlas.glyph(face, 36, 200.0f);
        FAIL() << "a 200 px glyph went into a page of 32";
    } catch (const std::length_error& error) {
        EXPECT_NE(std::string(error.what()).find("32 x 32"), std::string::npos) << error.what();
    }
}

// An emoji's bitmap keeps its colours, straight rather than premultiplied, scaled to the size.
TEST_F(GlyphAtlasTest, KeepsColourGlyphsInColour) {
    const Font emoji(test::fonts::Emoji);
    const FontFace& face = emoji.face(0);
    GlyphAtlas atlas(512);
    const std::uint32_t id = FT_Get_Char_Index(face.freetype(), 0x1F600); // grinning face
    const GlyphAtlas::Glyph glyph = atlas.glyph(face, id, 32.0f);
    EXPECT_TRUE(glyph.colour);
    EXPECT_NEAR(glyph.size.y,
                32.0f * static_cast<float>(glyph.rect.height) /
                    static_cast<float>(face.freetype()->size->metrics.y_ppem),
                0.01f);
    const Atlas& page = atlas.page(glyph.page);
    const std::vector<unsigned char> texels =
        test::level0(page.texture(), GL_RGBA, std::size_t{page.width()} * page.height() * 4);
    // The face's middle is opaque yellow.
    const std::size_t middle = ((std::size_t{glyph.rect.y} + glyph.rect.height / 2) * page.width() +
                                glyph.rect.x + glyph.rect.width / 2) *
                               4;
    EXPECT_GT(texels[middle], 200);
    EXPECT_GT(texels[middle + 1], 150);
    EXPECT_LT(texels[middle + 2], 100);
    EXPECT_EQ(texels[middle + 3], 255);
}

// A distance field glyph is its raster grown by the spread on every side, on a page of fields
// only: its texels tell each pixel's distance to the raster's outline within half a pixel (a
// pixel partly covered lies about its coverage's distance from a half off the outline), fully
// covered pixels inside and empty ones outside; its margin fades to nothing.
TEST_F(GlyphAtlasTest, FieldsFollowTheRastersOutline) {
    GlyphAtlas atlas(256);
    const FontFace& face = m_font.face(0);
    const GlyphAtlas::Glyph pixels = atlas.glyph(face, 36, 20.0f);
    for (const char32_t letter : {U'o', U'A', U'g', U'W', U'@'}) {
        const std::uint32_t id = FT_Get_Char_Index(face.freetype(), letter);
        const GlyphAtlas::Glyph field =
            atlas.glyph(face, id, 24.0f, GlyphAtlas::Rendering::DistanceField);
        EXPECT_NE(field.page, pixels.page);
        EXPECT_EQ(atlas.rendering(field.page), GlyphAtlas::Rendering::DistanceField);
        FT_Face ft = face.freetype();
        FT_Set_Char_Size(ft, 0, 24 * 64, 72, 72);
        ASSERT_EQ(FT_Load_Glyph(ft, id, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT), 0);
        const FT_Bitmap& bitmap = ft->glyph->bitmap;
        const auto margin = static_cast<int>(GlyphAtlas::FieldSpread);
        ASSERT_EQ(field.rect.width, bitmap.width + 2 * margin);
        ASSERT_EQ(field.rect.height, bitmap.rows + 2 * margin);
        EXPECT_EQ(field.offset,
                  glm::vec2(ft->glyph->bitmap_left - margin,
                            ft->glyph->bitmap_top - static_cast<int>(bitmap.rows) - margin));
        const Atlas& page = atlas.page(field.page);
        const std::vector<unsigned char> texels =
            test::level0(page.texture(), GL_RGBA, std::size_t{page.width()} * page.height() * 4);
        const auto distance = [&](int x, int y) { // in pixels, > 0 outside
            const std::size_t at = (static_cast<std::size_t>(field.rect.y + y) * page.width() +
                                    static_cast<std::size_t>(field.rect.x + x)) *
                                   4;
            return (0.5 - texels[at + 3] / 255.0) * 2.0 * GlyphAtlas::FieldSpread;
        };
        int wrong = 0;
        for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
            for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                const double coverage =
                    bitmap.buffer[(static_cast<int>(bitmap.rows) - 1 - y) * bitmap.pitch + x] /
                    255.0;
                const double d = distance(x + margin, y + margin);
                const bool right = coverage >= 1.0   ? d < 0.0
                                   : coverage <= 0.0 ? d > 0.0
                                                     : std::abs(d - (0.5 - coverage)) <= 0.5;
                wrong += !right;
            }
        }
        EXPECT_EQ(wrong, 0) << "letter " << static_cast<unsigned>(letter);
        EXPECT_GE(distance(0, 0), GlyphAtlas::FieldSpread - 1.0 / 64);
    }
}

} // namespace
} // namespace kelo
