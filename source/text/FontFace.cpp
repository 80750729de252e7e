/*
 * Opens one face of an in-memory font twice, with FreeType for glyph lookup and with HarfBuzz for
 * shaping. Both read `m_bytes` in place, so the buffer must neither change nor move while they
 * live. The constructor rejects broken data before HarfBuzz sees it.
 */
#include <kelo/text/FontFace.hpp>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <stdexcept>

namespace kelo {
namespace {

std::uint32_t bigEndian(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // The bytes 01 02 give 0x0102 = 258. The caller checks the range first, and `size` is at
        // most 4.
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

/// Whether every table the face's directory lists lies inside `bytes`: FreeType opens a file cut
/// short and fails only later, on the glyph that was lost.
bool whole(const std::vector<unsigned char>& bytes, unsigned int index) {
    std::size_t directory = 0;
    if (bytes.size() >= 12 && bigEndian(bytes, 0, 4) == 0x74746366) { // 'ttcf': a collection
        // Offsets of 4 bytes follow a 12-byte header: face 2 has its own at 12 + 2 * 4 = 20.
        const std::size_t entry = 12 + std::size_t{index} * 4;
        if (entry + 4 > bytes.size()) {
            return false;
        }
        directory = bigEndian(bytes, entry, 4);
    }
    if (directory + 12 > bytes.size()) {
        return false;
    }
    const std::size_t tables = bigEndian(bytes, directory + 4, 2);
    if (directory + 12 + tables * 16 > bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < tables; ++i) {
        const std::size_t record = directory + 12 + i * 16;
        const std::size_t offset = bigEndian(bytes, record + 8, 4);
        const std::size_t length = bigEndian(bytes, record + 12, 4);
        // Subtracting after the first test cannot wrap, whereas offset + length could. In 1000
        // bytes, offset 900 with length 120 fails, as 120 > 100.
        if (offset > bytes.size() || length > bytes.size() - offset) {
            return false;
        }
    }
    return true;
}

} // namespace

FontFace::FontFace(std::vector<unsigned char> bytes, std::string name, unsigned int index)
    : m_bytes(std::move(bytes)), m_name(std::move(name)) {
    if (FT_Init_FreeType(&m_library) != 0) {
        throw std::runtime_error("FreeType could not start for font " + m_name);
    }
    if (FT_New_Memory_Face(m_library, m_bytes.data(), static_cast<FT_Long>(m_bytes.size()),
                           static_cast<FT_Long>(index), &m_face) != 0) {
        FT_Done_FreeType(m_library);
        throw std::runtime_error(m_name + " is not a font");
    }
    if (!FT_IS_SFNT(m_face) || !whole(m_bytes, index) || m_face->num_glyphs <= 0) {
        // The destructor does not run when a constructor throws, so each failure frees what was
        // opened, the face before its library.
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
        throw std::runtime_error("font " + m_name + " is truncated");
    }
    // Unicode maps first, as HarfBuzz reads them.
    FT_Select_Charmap(m_face, FT_ENCODING_UNICODE);
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(m_bytes.data()),
                                     static_cast<unsigned int>(m_bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, index);
    hb_blob_destroy(blob);
    // With HarfBuzz's own OpenType functions: unhinted positions, as its command line gives.
    m_font = hb_font_create(face);
    // The font holds its own reference to the face, and the face to the blob, so destroying
    // `m_font` later frees all three.
    hb_face_destroy(face);
}

FontFace::~FontFace() {
    hb_font_destroy(m_font);
    FT_Done_Face(m_face);
    FT_Done_FreeType(m_library);
}

bool FontFace::has(char32_t codePoint) const {
    return FT_Get_Char_Index(m_face, codePoint) != 0;
}

std::size_t FontFace::glyphCount() const {
    return static_cast<std::size_t>(m_face->num_glyphs);
}

bool FontFace::colour() const {
    // True only for colour bitmaps of fixed sizes; a colour face with scalable outlines gives
    // false.
    return FT_HAS_COLOR(m_face) && !FT_IS_SCALABLE(m_face);
}

} // namespace kelo
