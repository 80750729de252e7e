#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kelo {

class FontFace;

/// A chain of font faces: a code point is drawn by the first face that has a glyph for it, so a
/// Latin face, then a CJK one, then an emoji one cover what none covers alone. Any size: the text
/// using the font says which. Copies share the faces.
class Font {
public:
    /// The face `index` of the font file at `file`. Throws std::runtime_error naming the file when
    /// it is missing, unreadable, truncated or not a font.
    explicit Font(const std::filesystem::path& file, unsigned int index = 0);
    /// The face `index` of a font file's bytes, which the font keeps; errors call it `name`.
    Font(std::vector<unsigned char> bytes, const std::string& name, unsigned int index = 0);

    /// Appends the faces of `fallback` to the chain, after those already there.
    Font& fallBackOn(const Font& fallback);

    /// The number of faces in the chain.
    std::size_t faceCount() const { return m_faces.size(); }
    /// Face `index` of the chain; throws std::out_of_range naming it past `faceCount()`.
    const FontFace& face(std::size_t index) const;
    /// The first face with a glyph for `codePoint`; the first face when none has one, so that
    /// it shows that face's missing-glyph box.
    std::size_t faceFor(char32_t codePoint) const;

private:
    std::vector<std::shared_ptr<const FontFace>> m_faces;
};

} // namespace kelo
