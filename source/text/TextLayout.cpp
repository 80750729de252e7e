#include <kelo/text/TextLayout.hpp>

#include <kelo/text/Font.hpp>
#include <kelo/text/FontFace.hpp>
#include <kelo/text/decode_utf8.hpp>

#include <fribidi.h>
#include <hb.h>
#include <unicode/ubrk.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kelo {
namespace {

/// A run of one paragraph shaped alike: one bidi level, script and face.
struct Run {
    std::size_t start = 0; // code points, in the paragraph
    std::size_t end = 0;
    FriBidiLevel level = 0;
    hb_script_t script = HB_SCRIPT_INVALID;
    std::uint32_t face = 0;
    std::size_t firstGlyph = 0; // in the shaped glyphs, in HarfBuzz's order
    std::size_t lastGlyph = 0;
};

/// A glyph as HarfBuzz gave it, in 1/64 pixel.
struct Shaped {
    std::uint32_t id = 0;
    std::uint32_t cluster = 0; // in the paragraph
    hb_position_t advance = 0;
    hb_position_t x = 0;
    hb_position_t y = 0;
};

/// The part of a run on one line.
struct Piece {
    std::size_t first = 0;
    std::size_t last = 0;
    FriBidiLevel level = 0;
    std::uint32_t face = 0;
};

/// Where a line may end, after a code point.
enum class Break : unsigned char { None, Allowed, Mandatory };

struct BufferDeleter {
    void operator()(hb_buffer_t* buffer) const { hb_buffer_destroy(buffer); }
};

struct BreakerDeleter {
    void operator()(UBreakIterator* breaker) const { ubrk_close(breaker); }
};

UBreakIterator* openBreaker() {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* breaker = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
    return U_SUCCESS(status) ? breaker : nullptr;
}

/// What shaping works in, kept from text to text on each thread so that reshaping takes no
/// memory once it has shaped a text as long.
struct Scratch {
    std::unique_ptr<hb_buffer_t, BufferDeleter> buffer{hb_buffer_create()};
    std::vector<FriBidiChar> characters;
    std::vector<FriBidiCharType> types;
    std::vector<FriBidiBracketType> brackets;
    std::vector<FriBidiLevel> levels;
    std::vector<hb_script_t> scripts;
    std::vector<std::uint32_t> faces;
    std::unique_ptr<UBreakIterator, BreakerDeleter> breaker{openBreaker()};
    std::vector<UChar> units;          // the paragraph in UTF-16, as the breaker reads it
    std::vector<std::uint32_t> points; // the code point of each unit
    std::vector<Break> breaks;
    std::vector<hb_position_t> advances; // per code point, its cluster's at its first
    std::vector<Run> runs;
    std::vector<Shaped> shaped;
    std::vector<Piece> pieces;
};

Scratch& scratch() {
    thread_local Scratch kept;
    return kept;
}

bool space(char32_t c) {
    return c == U'\t' || hb_unicode_general_category(hb_unicode_funcs_get_default(), c) ==
                             HB_UNICODE_GENERAL_CATEGORY_SPACE_SEPARATOR;
}

/// Marks, joiners and selectors stay in the face of what they attach to.
bool attaches(char32_t c) {
    const hb_unicode_general_category_t category =
        hb_unicode_general_category(hb_unicode_funcs_get_default(), c);
    return category == HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK ||
           category == HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK || c == 0x200C || c == 0x200D ||
           (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF) ||
           (c >= 0x1F3FB && c <= 0x1F3FF);
}

bool realScript(hb_script_t script) {
    return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
           script != HB_SCRIPT_UNKNOWN;
}

/// The levels of the paragraph's code points, by the Unicode bidi algorithm, the paragraph's
/// direction taken from its first strong character.
void resolveLevels(Scratch& work, std::size_t length) {
    work.types.resize(length);
    work.brackets.resize(length);
    work.levels.resize(length);
    const auto count = static_cast<FriBidiStrIndex>(length);
    fribidi_get_bidi_types(work.characters.data(), count, work.types.data());
    fribidi_get_bracket_types(work.characters.data(), count, work.types.data(),
                              work.brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (fribidi_get_par_embedding_levels_ex(work.types.data(), work.brackets.data(), count,
                                            &direction, work.levels.data()) == 0) {
        std::fill(work.levels.begin(), work.levels.end(), FriBidiLevel{0});
    }
}

/// Each code point's script, those common to several taking their neighbours'.
void resolveScripts(Scratch& work, std::size_t length) {
    work.scripts.resize(length);
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    hb_script_t last = HB_SCRIPT_INVALID;
    for (std::size_t i = 0; i < length; ++i) {
        const hb_script_t script = hb_unicode_script(unicode, work.characters[i]);
        if (realScript(script)) {
            last = script;
        }
        work.scripts[i] = realScript(script) ? script : last;
    }
    // Those before the first real script take the first; with none, HarfBuzz guesses.
    const auto first = std::find_if(work.scripts.begin(), work.scripts.end(),
                                    [](hb_script_t s) { return s != HB_SCRIPT_INVALID; });
    const hb_script_t lead = first == work.scripts.end() ? HB_SCRIPT_INVALID : *first;
    std::replace(work.scripts.begin(), first, HB_SCRIPT_INVALID, lead);
}

/// Each code point's face: the first in the chain that has it, but what attaches, and what is
/// common to scripts, stays in the face before it when that face has it.
void resolveFaces(Scratch& work, const Font& font, std::size_t length) {
    work.faces.resize(length);
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t c = work.characters[i];
        if (i > 0 && (attaches(c) || (!realScript(hb_unicode_script(unicode, c)) &&
                                      font.face(work.faces[i - 1]).has(c)))) {
            work.faces[i] = work.faces[i - 1];
        } else {
            work.faces[i] = static_cast<std::uint32_t>(font.faceFor(c));
        }
    }
}

void shapeRuns(Scratch& work, const Font& font, std::size_t length, float size) {
    work.runs.clear();
    work.shaped.clear();
    work.advances.assign(length, 0);
    for (std::size_t i = 0; i < length;) {
        Run run{i, i + 1, work.levels[i], work.scripts[i], work.faces[i]};
        while (run.end < length && work.levels[run.end] == run.level &&
               work.scripts[run.end] == run.script && work.faces[run.end] == run.face) {
            ++run.end;
        }
        i = run.end;

        hb_buffer_t* buffer = work.buffer.get();
        hb_buffer_clear_contents(buffer);
        // The whole paragraph goes in as context, so that joining sees across runs.
        hb_buffer_add_utf32(buffer, work.characters.data(), static_cast<int>(length),
                            static_cast<unsigned int>(run.start),
                            static_cast<int>(run.end - run.start));
        hb_buffer_set_direction(buffer, run.level % 2 == 1 ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
        if (run.script != HB_SCRIPT_INVALID) {
            hb_buffer_set_script(buffer, run.script);
        }
        hb_buffer_guess_segment_properties(buffer);
        hb_font_t* shaper = font.face(run.face).harfbuzz();
        const auto scale = static_cast<int>(std::lround(size * 64.0f));
        const auto ppem = static_cast<unsigned int>(std::lround(size));
        hb_font_set_scale(shaper, scale, scale);
        hb_font_set_ppem(shaper, ppem, ppem);
        hb_shape(shaper, buffer, nullptr, 0);

        unsigned int count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        run.firstGlyph = work.shaped.size();
        for (unsigned int g = 0; g < count; ++g) {
            work.shaped.push_back({infos[g].codepoint, infos[g].cluster, positions[g].x_advance,
                                   positions[g].x_offset, positions[g].y_offset});
            work.advances[infos[g].cluster] += positions[g].x_advance;
        }
        run.lastGlyph = work.shaped.size();
        work.runs.push_back(run);
    }
}

/// The break opportunities of Unicode's line breaking rules after each code point; the last
/// code point is always followed by one.
void findBreaks(Scratch& work, std::size_t length) {
    work.units.clear();
    work.points.clear();
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t c = work.characters[i];
        if (c > 0xFFFF) {
            work.units.push_back(static_cast<UChar>(U16_LEAD(c)));
            work.units.push_back(static_cast<UChar>(U16_TRAIL(c)));
            work.points.insert(work.points.end(), 2, static_cast<std::uint32_t>(i));
        } else {
            work.units.push_back(static_cast<UChar>(c));
            work.points.push_back(static_cast<std::uint32_t>(i));
        }
    }
    work.breaks.assign(length, Break::None);
    if (length == 0) {
        return;
    }
    work.breaks[length - 1] = Break::Allowed;
    UBreakIterator* breaker = work.breaker.get();
    UErrorCode status = U_ZERO_ERROR;
    if (breaker == nullptr) {
        return;
    }
    ubrk_setText(breaker, work.units.data(), static_cast<std::int32_t>(work.units.size()), &status);
    if (U_FAILURE(status)) {
        return;
    }
    for (std::int32_t at = ubrk_next(breaker); at != UBRK_DONE; at = ubrk_next(breaker)) {
        const std::uint32_t after = work.points[static_cast<std::size_t>(at) - 1];
        const std::int32_t rule = ubrk_getRuleStatus(breaker);
        work.breaks[after] = rule >= UBRK_LINE_HARD && rule < UBRK_LINE_HARD_LIMIT
                                 ? Break::Mandatory
                                 : Break::Allowed;
    }
}

/// The pieces of the line from `start` to `end`, in visual order: the highest levels reversed
/// first, down to the lowest odd one (rule L2).
void orderPieces(Scratch& work, std::size_t start, std::size_t end) {
    work.pieces.clear();
    FriBidiLevel highest = 0;
    FriBidiLevel lowestOdd = FRIBIDI_BIDI_MAX_EXPLICIT_LEVEL + 2; // past the deepest level
    for (const Run& run : work.runs) {
        if (run.end <= start || run.start >= end) {
            continue;
        }
        Piece piece{run.lastGlyph, run.lastGlyph, run.level, run.face};
        for (std::size_t g = run.firstGlyph; g < run.lastGlyph; ++g) {
            if (work.shaped[g].cluster >= start && work.shaped[g].cluster < end) {
                piece.first = std::min(piece.first, g);
                piece.last = g + 1;
            }
        }
        if (piece.first < piece.last) {
            work.pieces.push_back(piece);
            highest = std::max(highest, run.level);
            if (run.level % 2 == 1) {
                lowestOdd = std::min(lowestOdd, run.level);
            }
        }
    }
    for (FriBidiLevel level = highest; level >= lowestOdd && level > 0; --level) {
        for (auto from = work.pieces.begin(); from != work.pieces.end();) {
            if (from->level < level) {
                ++from;
                continue;
            }
            auto to = std::find_if(from, work.pieces.end(),
                                   [&](const Piece& p) { return p.level < level; });
            std::reverse(from, to);
            from = to;
        }
    }
}

} // namespace

TextLayout::TextLayout(const Font& font, std::string_view utf8, const TextFormat& format) {
    shape(font, utf8, format);
}

void TextLayout::shape(const Font& font, std::string_view utf8, const TextFormat& format) {
    Scratch& work = scratch();
    decodeUtf8(utf8, m_text);
    m_glyphs.clear();
    m_lines.clear();
    m_width = 0.0f;
    m_size = format.size;

    hb_font_t* first = font.face(0).harfbuzz();
    const auto scale = static_cast<int>(std::lround(format.size * 64.0f));
    hb_font_set_scale(first, scale, scale);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(first, &extents);
    m_ascender = static_cast<float>(extents.ascender) / 64.0f;
    m_descender = static_cast<float>(extents.descender) / 64.0f;
    m_lineSpacing = static_cast<float>(extents.ascender - extents.descender + extents.line_gap) /
                    64.0f * format.lineHeight;

    const bool wraps = format.width > 0.0f;
    const auto limit = static_cast<hb_position_t>(std::lround(format.width * 64.0f));
    std::size_t paragraph = 0;
    while (paragraph <= m_text.size()) {
        // A paragraph ends at a block separator; CR LF is one.
        std::size_t end = paragraph;
        while (end < m_text.size() && fribidi_get_bidi_type(m_text[end]) != FRIBIDI_TYPE_BS) {
            ++end;
        }
        const std::size_t length = end - paragraph;
        work.characters.assign(m_text.begin() + static_cast<std::ptrdiff_t>(paragraph),
                               m_text.begin() + static_cast<std::ptrdiff_t>(end));
        resolveLevels(work, length);
        resolveScripts(work, length);
        resolveFaces(work, font, length);
        shapeRuns(work, font, length, format.size);
        findBreaks(work, length);

        // Greedy wrapping: a segment runs to the next break opportunity, and goes to a new line
        // when, its trailing spaces left out, it would overflow the width.
        std::size_t lineStart = 0;
        hb_position_t lineWidth = 0;
        std::size_t segmentStart = 0;
        const auto emit = [&](std::size_t from, std::size_t to) {
            orderPieces(work, from, to);
            Line line;
            line.first = static_cast<std::uint32_t>(m_glyphs.size());
            hb_position_t pen = 0;
            for (const Piece& piece : work.pieces) {
                for (std::size_t g = piece.first; g < piece.last; ++g) {
                    const Shaped& glyph = work.shaped[g];
                    m_glyphs.push_back({glyph.id, piece.face,
                                        static_cast<std::uint32_t>(paragraph + glyph.cluster),
                                        glm::vec2(static_cast<float>(pen + glyph.x) / 64.0f,
                                                  static_cast<float>(glyph.y) / 64.0f)});
                    pen += glyph.advance;
                }
            }
            line.count = static_cast<std::uint32_t>(m_glyphs.size()) - line.first;
            line.width = static_cast<float>(pen) / 64.0f;
            line.origin.y = -static_cast<float>(m_lines.size()) * m_lineSpacing;
            m_width = std::max(m_width, line.width);
            m_lines.push_back(line);
        };
        const auto visible = [&](std::size_t from, std::size_t to) {
            while (to > from && space(work.characters[to - 1])) {
                --to;
            }
            return to;
        };
        for (std::size_t i = 0; i < length; ++i) {
            const bool mandatory = work.breaks[i] == Break::Mandatory && i + 1 < length;
            if (work.breaks[i] == Break::None) {
                continue;
            }
            // The segment [segmentStart, i + 1).
            hb_position_t segment = 0;
            hb_position_t inked = 0;
            const std::size_t shown = visible(segmentStart, i + 1);
            for (std::size_t c = segmentStart; c <= i; ++c) {
                segment += work.advances[c];
                inked += c < shown ? work.advances[c] : 0;
            }
            if (wraps && segmentStart > lineStart && lineWidth + inked > limit) {
                emit(lineStart, visible(lineStart, segmentStart));
                lineStart = segmentStart;
                lineWidth = 0;
            }
            lineWidth += segment;
            segmentStart = i + 1;
            if (mandatory) {
                emit(lineStart, i + 1);
                lineStart = i + 1;
                lineWidth = 0;
            }
        }
        emit(lineStart, length);

        paragraph =
            end +
            (end + 1 < m_text.size() && m_text[end] == U'\r' && m_text[end + 1] == U'\n' ? 2 : 1);
    }

    const float box = wraps ? format.width : m_width;
    const float share = format.alignment == TextAlignment::Left     ? 0.0f
                        : format.alignment == TextAlignment::Centre ? 0.5f
                                                                    : 1.0f;
    for (Line& line : m_lines) {
        line.origin.x = (box - line.width) * share;
        for (std::uint32_t g = line.first; g < line.first + line.count; ++g) {
            m_glyphs[g].position += line.origin;
        }
    }
}

} // namespace kelo
