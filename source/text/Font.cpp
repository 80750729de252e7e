/*
 * Loads font files into memory and chains their faces, in order of preference. The path
 * constructor reads the file and delegates to the one taking bytes, which makes a single face;
 * `fallBackOn` then lengthens the chain by sharing the other font's faces.
 */
#include <kelo/text/Font.hpp>

#include <kelo/text/FontFace.hpp>

#include <fstream>
#include <stdexcept>

namespace kelo {

namespace {

std::vector<unsigned char> readFont(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    // Some platforms open a directory as a stream without complaint, so it is refused explicitly.
    if (!stream || std::filesystem::is_directory(file)) {
        throw std::runtime_error("cannot open font \"" + file.string() + "\"");
    }
    // In one read: a CJK face is tens of megabytes.
    std::vector<unsigned char> bytes(std::filesystem::file_size(file));
    stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that ends short of the measured size sets the fail bit.
    if (!stream) {
        throw std::runtime_error("cannot read font \"" + file.string() + "\"");
    }
    return bytes;
}

} // namespace

Font::Font(const std::filesystem::path& file, unsigned int index)
    : Font(readFont(file), "\"" + file.string() + "\"", index) {}

Font::Font(std::vector<unsigned char> bytes, const std::string& name, unsigned int index) {
    m_faces.push_back(std::make_shared<const FontFace>(std::move(bytes), name, index));
}

Font& Font::fallBackOn(const Font& fallback) {
    m_faces.insert(m_faces.end(), fallback.m_faces.begin(), fallback.m_faces.end());
    return *this;
}

const FontFace& Font::face(std::size_t index) const {
    if (index >= m_faces.size()) {
        throw std::out_of_range("no face " + std::to_string(index) + " in a font of " +
                                std::to_string(m_faces.size()));
    }
    return *m_faces[index];
}

std::size_t Font::faceFor(char32_t codePoint) const {
    // With a Latin face, then a CJK one, U+4E2D gives 1 and U+0041 gives 0.
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        if (m_faces[i]->has(codePoint)) {
            return i;
        }
    }
    return 0;
}

} // namespace kelo
