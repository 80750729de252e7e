#pragma once

#include <kelo/text/TextFormat.hpp>

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelo {

class Font;

/// A text shaped and laid out: the glyphs of each line in visual order, each at its origin in
/// pixels, x to the right and y up, the pen starting at (0, 0) on the first line's baseline.
/// Shaped once, when made or reshaped, never when drawn.
class TextLayout {
public:
    /// One glyph as placed.
    struct Glyph {
        /// The glyph's id in its face.
        std::uint32_t id = 0;
        /// The face of the font's chain it comes from.
        std::uint32_t face = 0;
        /// The first code point of `text()` it shows.
        std::uint32_t cluster = 0;
        /// Its origin, as the pen stands for it.
        glm::vec2 position{0.0f};
        bool operator==(const Glyph&) const = default;
    };

    /// One line: a range of `glyphs()`.
    struct Line {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        /// Where the line starts, after alignment, and its baseline.
        glm::vec2 origin{0.0f};
        /// From its first glyph's origin to the pen after its last.
        float width = 0.0f;
    };

    /// An empty layout.
    TextLayout() = default;
    /// Shapes `utf8` in `font` as `format` says; ill-formed UTF-8 shows U+FFFD.
    TextLayout(const Font& font, std::string_view utf8, const TextFormat& format);

    /// Shapes again, keeping the memory already taken.
    void shape(const Font& font, std::string_view utf8, const TextFormat& format);

    /// The text as decoded, which clusters index.
    const std::u32string& text() const { return m_text; }
    const std::vector<Glyph>& glyphs() const { return m_glyphs; }
    const std::vector<Line>& lines() const { return m_lines; }
    /// The size shaped at, in pixels per em.
    float size() const { return m_size; }
    /// The widest line's width.
    float width() const { return m_width; }
    /// The distance from one baseline to the next.
    float lineSpacing() const { return m_lineSpacing; }
    /// The first face's ascent and descent (below the baseline, so negative) at the size.
    float ascender() const { return m_ascender; }
    float descender() const { return m_descender; }

private:
    std::u32string m_text;
    std::vector<Glyph> m_glyphs;
    std::vector<Line> m_lines;
    float m_size = 0.0f;
    float m_width = 0.0f;
    float m_lineSpacing = 0.0f;
    float m_ascender = 0.0f;
    float m_descender = 0.0f;
};

} // namespace kelo
