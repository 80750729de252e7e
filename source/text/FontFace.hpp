#pragma once

#include <cstddef>
#include <string>
#include <vector>

// FreeType's and HarfBuzz's handles, kept out of the header so that a user needs neither's.
struct FT_LibraryRec_;
struct FT_FaceRec_;
struct hb_font_t;

namespace kelo {

/// One face of a font file, over bytes it keeps: FreeType's face for rasterising, HarfBuzz's
/// font for shaping. Sizes are set by whoever uses it, at each use.
class FontFace {
public:
    /// Opens face `index` of `bytes`; `name` is what an error calls them. Throws
    /// std::runtime_error naming them when they hold no font or a truncated one.
    FontFace(std::vector<unsigned char> bytes, std::string name, unsigned int index);
    ~FontFace();

    FontFace(const FontFace&) = delete; // one owner per FreeType face
    FontFace& operator=(const FontFace&) = delete;
    FontFace(FontFace&&) = delete;
    FontFace& operator=(FontFace&&) = delete;

    /// Whether the face maps `codePoint` to a glyph of its own.
    bool has(char32_t codePoint) const;
    /// The number of glyphs.
    std::size_t glyphCount() const;
    /// True for a face of fixed-size colour bitmaps, as emoji fonts are.
    bool colour() const;
    /// What errors call the face: its file, or the name given with its bytes.
    const std::string& name() const { return m_name; }

    /// FreeType's face: its size is whatever its last user set.
    FT_FaceRec_* freetype() const { return m_face; }
    /// HarfBuzz's font on the same bytes: its scale is whatever its last user set.
    hb_font_t* harfbuzz() const { return m_font; }

private:
    std::vector<unsigned char> m_bytes;
    std::string m_name;
    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
    hb_font_t* m_font = nullptr;
};

} // namespace kelo
