#include <kelo/text/Font.hpp>
#include <kelo/text/FontFace.hpp>
#include <kelo/text/TextLayout.hpp>

#include "support/CaseName.hpp"
#include "support/Fonts.hpp"
#ifndef __EMSCRIPTEN__
#include "support/Child.hpp"
#endif

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace kelo {
namespace {

using namespace std::chrono_literals;

struct Shaping {
    const char* name;
    std::string font; // under the Noto folder, or a whole path
    float size;
    std::string text;
};

#ifndef __EMSCRIPTEN__ // a page starts no processes
std::string path(const std::string& font) {
    return font.front() == '/' ? font : test::fonts::Noto + font;
}

/// HarfBuzz's command line's glyphs for the row, each at its origin in pixels: the pen's sum of
/// the advances before it plus its offset, the scale 64 to the pixel as the layout shapes.
std::vector<TextLayout::Glyph> harfbuzz(const Shaping& row) {
    const long scale = std::lround(row.size * 64.0f);
    const test::ChildResult result =
        test::run({"/usr/bin/hb-shape", "--font-size=" + std::to_string(scale),
                   "--font-ppem=" + std::to_string(std::lround(row.size)), "--no-glyph-names",
                   "--output-format=json",
                   std::string("--language=") + hb_language_to_string(hb_language_get_default()),
                   path(row.font), row.text},
                  ".", {}, 30s);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::regex glyph(R"re("g":(\d+),"cl":(\d+),"dx":(-?\d+),"dy":(-?\d+),"ax":(-?\d+))re");
    std::vector<TextLayout::Glyph> glyphs;
    long pen = 0;
    for (auto match = std::sregex_iterator(result.out.begin(), result.out.end(), glyph);
         match != std::sregex_iterator(); ++match) {
        const auto at = [&](std::size_t i) { return std::stol((*match)[i].str()); };
        glyphs.push_back(
            {static_cast<std::uint32_t>(at(1)),
             0,
             static_cast<std::uint32_t>(at(2)),
             {static_cast<float>(pen + at(3)) / 64.0f, static_cast<float>(at(4)) / 64.0f}});
        pen += at(5);
    }
    return glyphs;
}

class ShapesAsHarfBuzz : public testing::TestWithParam<Shaping> {};

// Every glyph, its cluster and its origin as HarfBuzz's own command line gives them, in visual
// order: kerning, ligatures, marks, joining and reordering as the fonts say.
TEST_P(ShapesAsHarfBuzz, GlyphForGlyph) {
    const Shaping& row = GetParam();
    const std::vector<TextLayout::Glyph> expected = harfbuzz(row);
    ASSERT_FALSE(expected.empty());
    const TextLayout layout(Font(path(row.font)), row.text, {.size = row.size});
    ASSERT_EQ(layout.glyphs().size(), expected.size());
    ASSERT_EQ(layout.lines().size(), 1u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TextLayout::Glyph& glyph = layout.glyphs()[i];
        EXPECT_EQ(glyph.id, expected[i].id) << "glyph " << i;
        EXPECT_EQ(glyph.face, 0u);
        EXPECT_FLOAT_EQ(glyph.position.x, expected[i].position.x) << "glyph " << i;
        EXPECT_FLOAT_EQ(glyph.position.y, expected[i].position.y) << "glyph " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ShapesAsHarfBuzz,
    testing::Values(
        Shaping{"LatinKernedInGposOnly", "NotoSans-Regular.ttf", 32.0f, "AVAWAY Tea"},
        Shaping{"LatinLigatures", test::fonts::DejaVu, 20.0f, "office fluffy"},
        Shaping{"LatinCombiningMarks", "NotoSans-Regular.ttf", 18.0f, "a\xcc\x81 n\xcc\x83o"},
        Shaping{"Greek", "NotoSans-Regular.ttf", 16.0f, "Καλημέρα κόσμε"},
        Shaping{"Cyrillic", test::fonts::DejaVu, 13.5f, "Съешь же ещё"},
        Shaping{"Arabic", "NotoSansArabic-Regular.ttf", 24.0f, "مرحبا بالعالم"},
        Shaping{"HebrewPointed", "NotoSansHebrew-Regular.ttf", 22.0f, "שָׁלוֹם עוֹלָם"},
        Shaping{"Devanagari", "NotoSansDevanagari-Regular.ttf", 24.0f, "नमस्ते दुनिया क्षत्रिय"},
        Shaping{"Thai", "NotoSansThai-Regular.ttf", 20.0f, "สวัสดีครับ น้ำ"},
        Shaping{"Bengali", "NotoSansBengali-Regular.ttf", 20.0f, "আমার সোনার বাংলা"},
        Shaping{"Tamil", "NotoSansTamil-Regular.ttf", 20.0f, "வணக்கம் உலகம்"},
        Shaping{"Khmer", "NotoSansKhmer-Regular.ttf", 20.0f,
                "សួស្តី​ពិភពលោក"},
        Shaping{"Han", test::fonts::Cjk, 24.0f, "你好，世界。日本語のかな"},
        Shaping{"Hangul", test::fonts::Cjk, 24.0f, "안녕하세요 세계"},
        Shaping{"EmojiSequences", test::fonts::Emoji, 32.0f,
                "\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91"
                "\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7\xf0\x9f\x87\xab\xf0\x9f\x87\xb7"}),
    test::caseName<Shaping>);
#endif

// Noto Sans keeps its kerning only in GPOS: FreeType's kerning table has nothing, yet "AV"
// shaped is narrower than its two advances.
TEST(TextLayout, KernsAPairOnlyGposHolds) {
    const Font font(test::fonts::Sans);
    EXPECT_FALSE(FT_HAS_KERNING(font.face(0).freetype()));
    const TextLayout pair(font, "AV", {.size = 32.0f});
    const TextLayout a(font, "A", {.size = 32.0f});
    const TextLayout v(font, "V", {.size = 32.0f});
    EXPECT_LT(pair.width(), a.width() + v.width() - 1.0f);
}

Font chain() {
    Font font(test::fonts::Sans);
    font.fallBackOn(Font(test::fonts::Hebrew))
        .fallBackOn(Font(test::fonts::Arabic))
        .fallBackOn(Font(test::fonts::Cjk))
        .fallBackOn(Font(test::fonts::Emoji));
    return font;
}

/// The clusters of each line's glyphs, in visual order.
std::vector<std::vector<std::uint32_t>> clusters(const TextLayout& layout) {
    std::vector<std::vector<std::uint32_t>> lines;
    for (const TextLayout::Line& line : layout.lines()) {
        lines.emplace_back();
        for (std::uint32_t g = line.first; g < line.first + line.count; ++g) {
            lines.back().push_back(layout.glyphs()[g].cluster);
        }
    }
    return lines;
}

struct Bidi {
    const char* name;
    std::string text;
    std::vector<std::vector<std::uint32_t>> clusters; // of each line, left to right
};

class BidiOrder : public testing::TestWithParam<Bidi> {};

// Mixed-direction text comes out in visual order, as the Unicode bidi algorithm sets it:
// paragraph direction from the first strong character, numbers left to right inside
// right-to-left text, mirrored brackets paired, each paragraph on its own.
TEST_P(BidiOrder, IsVisual) {
    const TextLayout layout(chain(), GetParam().text, {.size = 16.0f});
    EXPECT_EQ(clusters(layout), GetParam().clusters);
    // Left to right, the pen only moves right.
    for (const TextLayout::Line& line : layout.lines()) {
        for (std::uint32_t g = line.first + 1; g < line.first + line.count; ++g) {
            EXPECT_GE(layout.glyphs()[g].position.x, layout.glyphs()[g - 1].position.x);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BidiOrder,
    testing::Values(Bidi{"HebrewInLatin", "ab אב cd", {{0, 1, 2, 4, 3, 5, 6, 7}}},
                    Bidi{"LatinInHebrew", "אב ab", {{3, 4, 2, 1, 0}}},
                    Bidi{"NumberInHebrew", "א 123", {{2, 3, 4, 1, 0}}},
                    Bidi{"BracketsInHebrew", "א (ב)", {{4, 3, 2, 1, 0}}},
                    Bidi{"ArabicThenLatin", "سلام hi", {{5, 6, 4, 3, 1, 0}}}, // لا: one ligature
                    Bidi{"ParagraphsEachTheirOwn", "ab\nאב", {{0, 1}, {4, 3}}}),
    test::caseName<Bidi>);

// A code point each face lacks comes from the next one that has it, and what attaches to it
// stays with it.
TEST(TextLayout, TakesEachCodePointFromTheChain) {
    const TextLayout layout(chain(), "A中😀\xef\xb8\x8f", {.size = 16.0f});
    ASSERT_EQ(layout.glyphs().size(), 4u);
    EXPECT_EQ(layout.glyphs()[0].face, 0u);
    EXPECT_EQ(layout.glyphs()[1].face, 3u);
    EXPECT_EQ(layout.glyphs()[2].face, 4u);
    EXPECT_EQ(layout.glyphs()[3].face, 4u); // the selector, which the emoji face hides
    EXPECT_NE(layout.glyphs()[1].id, 0u);
    EXPECT_NE(layout.glyphs()[2].id, 0u);
}

// Ill-formed UTF-8 shows the replacement character's glyph; a code point no face has shows the
// first face's missing-glyph box.
TEST(TextLayout, ShowsReplacementsForBadBytes) {
    const Font font(test::fonts::Sans);
    const TextLayout bad(font, "a\xff\xc3", {.size = 16.0f});
    const TextLayout replaced(font, "a\xef\xbf\xbd\xef\xbf\xbd", {.size = 16.0f});
    EXPECT_EQ(bad.glyphs(), replaced.glyphs());
    EXPECT_EQ(bad.text(), U"a\uFFFD\uFFFD");
    const TextLayout missing(font, "\xee\x80\x80", {.size = 16.0f});
    ASSERT_EQ(missing.glyphs().size(), 1u);
    EXPECT_EQ(missing.glyphs()[0].id, 0u);
}

struct Wrap {
    const char* name;
    std::string text;
    std::vector<std::u32string> lines; // the wrap width is the widest one's, and a little more
};

class Wrapping : public testing::TestWithParam<Wrap> {};

/// The code points each line shows, in logical order.
std::vector<std::u32string> lineTexts(const TextLayout& layout) {
    std::vector<std::u32string> texts;
    for (const std::vector<std::uint32_t>& line : clusters(layout)) {
        const std::set<std::uint32_t> shown(line.begin(), line.end());
        texts.emplace_back();
        for (const std::uint32_t c : shown) {
            texts.back().push_back(layout.text()[c]);
        }
    }
    return texts;
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Lines break at the opportunities Unicode's line breaking gives, as late as the width allows,
// never inside a word, their trailing spaces left out; a word wider than the width stands alone.
TEST_P(Wrapping, BreaksWhereUnicodeAllows) {
    const Font font = chain();
    float width = 0.0f;
    for (const std::u32string& line : GetParam().lines) {
        width = std::max(width, TextLayout(font, utf8(line), {.size = 16.0f}).width() + 0.5f);
    }
    const TextLayout layout(font, GetParam().text, {.size = 16.0f, .width = width});
    EXPECT_EQ(lineTexts(layout), GetParam().lines);
    for (std::size_t i = 1; i < layout.lines().size(); ++i) {
        EXPECT_FLOAT_EQ(layout.lines()[i].origin.y,
                        layout.lines()[i - 1].origin.y - layout.lineSpacing());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Wrapping,
    testing::Values(
        Wrap{"AtSpaces", "the quick brown fox", {U"the quick", U"brown fox"}},
        Wrap{"WideWordAlone", "a incomprehensibilities b", {U"a", U"incomprehensibilities", U"b"}},
        Wrap{"AfterHyphen", "well-known facts", {U"well-", U"known", U"facts"}},
        Wrap{"NotAtNoBreakSpace", "xx\u00a0yy zz", {U"xx\u00a0yy", U"zz"}},
        Wrap{"BetweenIdeographs", "你好世界。", {U"你好世", U"界。"}},
        Wrap{"NotBeforeClosingPunctuation", "你好。世界", {U"你好。", U"世界"}},
        Wrap{"Mandatory", "a\nb\r\nc", {U"a", U"b", U"c"}},
        Wrap{"RightToLeft", "אבג דהו", {U"אבג", U"דהו"}}),
    test::caseName<Wrap>);

struct Aligning {
    TextAlignment alignment;
    float share; // of the room left on the line
};

class Alignment : public testing::TestWithParam<Aligning> {};

// Each line starts where its alignment puts it across the width, and the line height scales
// the spacing of the baselines.
TEST_P(Alignment, PlacesLinesAcrossTheWidth) {
    const Font font(test::fonts::Sans);
    const TextFormat format{
        .size = 20.0f, .width = 300.0f, .alignment = GetParam().alignment, .lineHeight = 1.5f};
    const TextLayout layout(font, "one\nthree", format);
    const TextLayout single(font, "one", {.size = 20.0f});
    ASSERT_EQ(layout.lines().size(), 2u);
    for (const TextLayout::Line& line : layout.lines()) {
        EXPECT_FLOAT_EQ(line.origin.x, (300.0f - line.width) * GetParam().share);
        EXPECT_FLOAT_EQ(layout.glyphs()[line.first].position.x, line.origin.x);
    }
    EXPECT_FLOAT_EQ(layout.lineSpacing(), single.lineSpacing() * 1.5f);
    EXPECT_FLOAT_EQ(layout.lines()[1].origin.y, -layout.lineSpacing());
    EXPECT_FLOAT_EQ(layout.lines()[0].width, single.width());
}

INSTANTIATE_TEST_SUITE_P(Cases, Alignment,
                         testing::Values(Aligning{TextAlignment::Left, 0.0f},
                                         Aligning{TextAlignment::Centre, 0.5f},
                                         Aligning{TextAlignment::Right, 1.0f}));

} // namespace
} // namespace kelo
