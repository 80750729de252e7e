// Feeds arbitrary bytes to the fonts and the layout. An input whose first byte is even is a font
// file: opening it must either throw std::runtime_error or give a font that lays out a sample
// of several scripts, its glyphs rendered by FreeType as the glyph atlas renders them. An odd
// first byte starts a text: the next three bytes choose the size, the wrap width and the
// alignment, the rest is UTF-8 laid out in a chain of real fonts. Every layout must keep its
// glyphs' faces in the chain, its clusters in the text, its lines over its glyphs, its
// positions finite.

#include <kelo/text/Font.hpp>
#include <kelo/text/FontFace.hpp>
#include <kelo/text/TextLayout.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void checkLayout(const kelo::Font& font, const kelo::TextLayout& layout) {
    std::size_t next = 0;
    for (const kelo::TextLayout::Line& line : layout.lines()) {
        check(line.first == next, "lines do not follow each other over the glyphs");
        next += line.count;
        check(std::isfinite(line.width) && std::isfinite(line.origin.x),
              "a line's place is not finite");
    }
    check(next == layout.glyphs().size(), "lines do not cover the glyphs");
    for (const kelo::TextLayout::Glyph& glyph : layout.glyphs()) {
        check(glyph.face < font.faceCount(), "a glyph of no face of the chain");
        check(glyph.cluster < layout.text().size(), "a cluster past the text");
        check(std::isfinite(glyph.position.x) && std::isfinite(glyph.position.y),
              "a glyph's position is not finite");
    }
}

const kelo::Font& chain() {
    static const kelo::Font font = [] {
        const char* noto = "/usr/share/fonts/truetype/noto/";
        kelo::Font made(std::string(noto) + "NotoSans-Regular.ttf");
        for (const char* file : {"NotoSansHebrew-Regular.ttf", "NotoSansArabic-Regular.ttf",
                                 "NotoSansDevanagari-Regular.ttf", "NotoSansThai-Regular.ttf"}) {
            made.fallBackOn(kelo::Font(std::string(noto) + file));
        }
        made.fallBackOn(kelo::Font("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"));
        made.fallBackOn(kelo::Font(std::string(noto) + "NotoColorEmoji.ttf"));
        return made;
    }();
    return font;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        std::vector<unsigned char> bytes(data + 1, data + size);
        try {
            const kelo::Font font(std::move(bytes), "input");
            const kelo::TextLayout layout(
                font,
                "Hello, AVA fi \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d \xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 "
                "\xe4\xbd\xa0\xe5\xa5\xbd",
                {.size = 17.0f, .width = 60.0f});
            checkLayout(font, layout);
            FT_Face face = font.face(0).freetype();
            FT_Set_Char_Size(face, 0, 17 * 64, 72, 72);
            for (const kelo::TextLayout::Glyph& glyph : layout.glyphs()) {
                FT_Load_Glyph(face, glyph.id, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
            }
        } catch (const std::runtime_error&) {
            // refused, as a bad font must be
        }
        return 0;
    }
    if (size < 4) {
        return 0;
    }
    const kelo::TextFormat format{.size = 1.0f + static_cast<float>(data[1]) / 2.0f,
                                  .width = static_cast<float>(data[2]) * 2.0f,
                                  .alignment = static_cast<kelo::TextAlignment>(data[3] % 3)};
    const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
    const kelo::TextLayout layout(chain(), text, format);
    checkLayout(chain(), layout);
    return 0;
}
