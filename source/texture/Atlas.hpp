#pragma once

#include <kelo/texture/Texture.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelo {

class TextureBuffer;

/// One RGBA texture packed from many pictures, each found again by its name or its index as a
/// rectangle of the texture. Every picture is surrounded by a border of copies of its own edge
/// texels, so that filtering near an edge never reads a neighbour.
class Atlas {
public:
    /// A rectangle of the atlas in texels, from its lower left corner as OpenGL counts them.
    struct Rect {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        bool operator==(const Rect&) const = default;
    };

    /// Texels of border around each picture.
    static constexpr unsigned int Padding = 1;

    /// Packs the pictures, bottom row first as `Texture` takes them, under their names; indices
    /// follow the list. Throws std::length_error naming a picture that cannot fit the largest
    /// texture the context allows, or when the pictures together cannot, and
    /// std::invalid_argument for an empty picture or a name given twice.
    explicit Atlas(const std::vector<std::pair<std::string, TextureBuffer>>& pictures);
    /// Packs the picture files, each named by its file name without extension; throws as the
    /// decoder does for a file it cannot read, and as above.
    explicit Atlas(const std::vector<std::filesystem::path>& files);
    /// Cuts `tileset`, bottom row first, into cells of `cellWidth` × `cellHeight` texels and packs
    /// them; cell i, in reading order from the top left corner, is named and indexed i. Texels
    /// beyond the last whole cell are left out. Throws std::invalid_argument when no cell fits.
    Atlas(const TextureBuffer& tileset, unsigned int cellWidth, unsigned int cellHeight);
    /// An atlas of `width` × `height` transparent texels and no pictures, whose user places
    /// rectangles in it and writes them (a glyph atlas's page). Throws std::length_error past the
    /// largest texture the context allows.
    Atlas(unsigned int width, unsigned int height);

    /// Uploads `rgba`, rows of 4-byte texels bottom row first, into `rect`; copies of the atlas
    /// and the batches drawing from it see the new texels. Throws std::out_of_range naming a
    /// rectangle outside the texture.
    void write(const Rect& rect, const unsigned char* rgba);

    /// The rectangle of the picture named `name`; throws std::out_of_range naming it otherwise.
    const Rect& rect(const std::string& name) const;
    /// The rectangle of picture `index`; throws std::out_of_range naming it past `count()`.
    const Rect& rect(std::size_t index) const;
    /// The number of pictures.
    std::size_t count() const { return m_rects.size(); }
    /// True when `rect` lies inside the texture, whether or not a picture is there.
    bool contains(const Rect& rect) const;

    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }
    /// The packed texture, to be bound to the unit a draw samples.
    const Texture& texture() const { return m_texture; }

private:
    void pack(const std::vector<std::pair<std::string, TextureBuffer>>& pictures);

    std::vector<Rect> m_rects;
    std::unordered_map<std::string, std::size_t> m_names;
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    Texture m_texture{0, GL_TEXTURE_2D};
};

} // namespace kelo
