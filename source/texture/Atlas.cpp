/*
 * Builds one RGBA texture from many pictures, or a blank one of a given size to be written to
 * later. The list, file and tileset constructors turn their input into pairs of name and picture
 * and hand them to the packing step, which checks them, places them, composes the texels in memory
 * and uploads them once. Names lead to indices and indices to rectangles, so both lookups end in
 * the same list. The blank atlas skips packing and has neither. Making or writing an atlas needs a
 * current OpenGL context.
 */
#include <kelo/texture/Atlas.hpp>

#include <kelo/platform/Context.hpp>
#include <kelo/texture/TextureBuffer.hpp>

// Kept inside the library: its functions are no symbols of kelo's.
#define STBRP_STATIC
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kelo {
namespace {

// Rectangles keep 16-bit coordinates.
constexpr unsigned int LargestSide = 32768;

// The smaller of the context's limit and what the rectangles can hold. A negative limit counts as
// 0, since the cast would otherwise turn it into a huge one.
unsigned int largestSide() {
    const int side = Context::Current().largestTexture();
    return std::min(static_cast<unsigned int>(std::max(side, 0)), LargestSide);
}

std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

} // namespace

Atlas::Atlas(const std::vector<std::pair<std::string, TextureBuffer>>& pictures) {
    pack(pictures);
}

// Directories are not part of the name, so a/hero.png and b/hero.png are both "hero" and are
// refused as given twice.
Atlas::Atlas(const std::vector<std::filesystem::path>& files) {
    std::vector<std::pair<std::string, TextureBuffer>> pictures;
    pictures.reserve(files.size());
    for (const std::filesystem::path& file : files) {
        pictures.emplace_back(file.stem().string(), TextureBuffer(file, true));
    }
    pack(pictures);
}

Atlas::Atlas(const TextureBuffer& tileset, unsigned int cellWidth, unsigned int cellHeight) {
    // A cell side of 0 counts as no columns or rows, which avoids dividing by zero and ends in the
    // throw below.
    const unsigned int columns = cellWidth == 0 ? 0 : tileset.width() / cellWidth;
    const unsigned int rows = cellHeight == 0 ? 0 : tileset.height() / cellHeight;
    if (columns == 0 || rows == 0 || tileset.empty()) {
        throw std::invalid_argument("no cell of " + std::to_string(cellWidth) + " x " +
                                    std::to_string(cellHeight) + " fits a tileset of " +
                                    std::to_string(tileset.width()) + " x " +
                                    std::to_string(tileset.height()));
    }
    std::vector<std::pair<std::string, TextureBuffer>> cells;
    cells.reserve(std::size_t{columns} * rows);
    // With a tileset 70 texels high and cells of 16, row 0 starts at texel row 54 and row 3 at 6,
    // so the 6 lowest texel rows are left out.
    for (unsigned int row = 0; row < rows; ++row) {
        // Rows of cells count from the top, texel rows from the bottom.
        const unsigned int bottom = tileset.height() - (row + 1) * cellHeight;
        for (unsigned int column = 0; column < columns; ++column) {
            // The name is the count before this cell is added, so it equals the cell's index.
            cells.emplace_back(std::to_string(cells.size()),
                               tileset.cut(column * cellWidth, bottom, cellWidth, cellHeight));
        }
    }
    pack(cells);
}

Atlas::Atlas(unsigned int width, unsigned int height) : m_width(width), m_height(height) {
    const unsigned int largest = largestSide();
    if (width == 0 || height == 0 || width > largest || height > largest) {
        throw std::length_error("an atlas of " + std::to_string(width) + " x " +
                                std::to_string(height) + " cannot be made: textures reach " +
                                std::to_string(largest) + " x " + std::to_string(largest));
    }
    // The size is computed in std::size_t: 32768 x 32768 x 4 is 2^32, which would wrap to 0 in 32
    // bits.
    const std::vector<unsigned char> clear(std::size_t{width} * height * 4, 0);
    m_texture.store(static_cast<int>(width), static_cast<int>(height), clear.data(), GL_RGBA);
    m_texture.setWraping(Texture::Wraping::ClampToEdge, 3);
}

void Atlas::write(const Rect& rect, const unsigned char* rgba) {
    if (!contains(rect)) {
        throw std::out_of_range("rectangle " + std::to_string(rect.width) + " x " +
                                std::to_string(rect.height) + " at " + std::to_string(rect.x) +
                                ", " + std::to_string(rect.y) + " is outside the atlas of " +
                                std::to_string(m_width) + " x " + std::to_string(m_height));
    }
    m_texture.bind();
    // Rows of 4-byte texels are multiples of 4 long, so this alignment expects no padding between
    // them, whatever an earlier upload had set.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x, rect.y, rect.width, rect.height, GL_RGBA,
                    GL_UNSIGNED_BYTE, rgba);
}

const Atlas::Rect& Atlas::rect(const std::string& name) const {
    const auto found = m_names.find(name);
    if (found == m_names.end()) {
        throw std::out_of_range("no picture " + quoted(name) + " in the atlas");
    }
    return m_rects[found->second];
}

const Atlas::Rect& Atlas::rect(std::size_t index) const {
    if (index >= m_rects.size()) {
        throw std::out_of_range("no picture " + std::to_string(index) + " in an atlas of " +
                                std::to_string(m_rects.size()));
    }
    return m_rects[index];
}

bool Atlas::contains(const Rect& rect) const {
    // A rectangle touching the far edge is inside. The sums are wider than 16 bits, so 65535 +
    // 65535 stays 131070 and cannot wrap back into range.
    return unsigned{rect.x} + rect.width <= m_width && unsigned{rect.y} + rect.height <= m_height;
}

// Fills the names, rectangles, size and texture together. Picture i keeps index i wherever it is
// placed. An empty list passes through and gives one transparent texel.
void Atlas::pack(const std::vector<std::pair<std::string, TextureBuffer>>& pictures) {
    const unsigned int largest = largestSide();
    std::vector<stbrp_rect> places(pictures.size());
    std::size_t area = 0;
    unsigned int widest = 1;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto& [name, picture] = pictures[i];
        if (picture.empty() || picture.width() == 0 || picture.height() == 0) {
            throw std::invalid_argument("picture " + quoted(name) + " is empty");
        }
        if (picture.width() + 2 * Padding > largest || picture.height() + 2 * Padding > largest) {
            throw std::length_error(
                "picture " + quoted(name) + " of " + std::to_string(picture.width()) + " x " +
                std::to_string(picture.height()) + " cannot fit the largest texture, " +
                std::to_string(largest) + " x " + std::to_string(largest) + ", with its border");
        }
        if (!m_names.emplace(name, i).second) {
            throw std::invalid_argument("picture " + quoted(name) + " given twice");
        }
        // The id ties a placed rectangle back to its picture and to its slot among the rectangles.
        places[i].id = static_cast<int>(i);
        places[i].w = static_cast<stbrp_coord>(picture.width() + 2 * Padding);
        places[i].h = static_cast<stbrp_coord>(picture.height() + 2 * Padding);
        area += std::size_t{picture.width() + 2 * Padding} * (picture.height() + 2 * Padding);
        // Heights count too, because the search starts from a square.
        widest = std::max({widest, unsigned(places[i].w), unsigned(places[i].h)});
    }

    // The smallest power-of-two square that could hold them, widened then heightened until they
    // fit.
    unsigned int width = 1;
    // The area is only a lower bound, as packing may leave gaps. Two pictures of 30 x 30 take 32 x
    // 32 each with their borders, 2048 texels in all, so 32 is too small and the search starts at
    // 64.
    while (width < widest || std::size_t{width} * width < area) {
        width *= 2;
    }
    unsigned int height = width;
    std::vector<stbrp_node> nodes;
    // Each failed try doubles the width of a square or the height of a wider target: 64 x 64, 128
    // x 64, 128 x 128. The pictures are packed afresh each time.
    for (;;) {
        if (width > largest || height > largest) {
            throw std::length_error(std::to_string(pictures.size()) +
                                    " pictures cannot fit the largest texture, " +
                                    std::to_string(largest) + " x " + std::to_string(largest));
        }
        // One node per texel of width lets the packer place at exact columns; with fewer it would
        // round widths up. The context points into this storage, so it is set up again after each
        // resize.
        nodes.resize(width);
        stbrp_context context;
        stbrp_init_target(&context, static_cast<int>(width), static_cast<int>(height), nodes.data(),
                          static_cast<int>(nodes.size()));
        if (stbrp_pack_rects(&context, places.data(), static_cast<int>(places.size())) == 1) {
            break;
        }
        (height < width ? height : width) *= 2;
    }

    // Only as large as the pictures reach.
    m_width = 1;
    m_height = 1;
    // Two 32 x 32 places side by side in a 64 x 64 target leave an atlas of 64 x 32, so its sides
    // need not be powers of two.
    for (const stbrp_rect& place : places) {
        m_width = std::max(m_width, static_cast<unsigned int>(place.x + place.w));
        m_height = std::max(m_height, static_cast<unsigned int>(place.y + place.h));
    }
    std::vector<unsigned char> texels(std::size_t{m_width} * m_height * 4, 0);
    m_rects.resize(pictures.size());
    for (const stbrp_rect& place : places) {
        const TextureBuffer& given = pictures[static_cast<std::size_t>(place.id)].second;
        // The copying below reads four bytes a texel, so it works from the expanded picture, not
        // the one given.
        const TextureBuffer picture = given.expanded(true);
        const unsigned int w = picture.width();
        const unsigned int h = picture.height();
        const auto left = static_cast<unsigned int>(place.x);
        const auto bottom = static_cast<unsigned int>(place.y);
        // The rectangle leaves out the border, so callers see only the picture's own texels.
        m_rects[static_cast<std::size_t>(place.id)] = {static_cast<std::uint16_t>(left + Padding),
                                                       static_cast<std::uint16_t>(bottom + Padding),
                                                       static_cast<std::uint16_t>(w),
                                                       static_cast<std::uint16_t>(h)};
        // The border repeats the nearest edge texel.
        for (unsigned int y = 0; y < h + 2 * Padding; ++y) {
            // Clamping comes before the subtraction, so that y = 0 cannot wrap below zero. For a
            // picture 3 rows high, y from 0 to 4 reads rows 0, 0, 1, 2, 2.
            const unsigned int from = std::clamp(y, Padding, h + Padding - 1) - Padding;
            for (unsigned int x = 0; x < w + 2 * Padding; ++x) {
                const unsigned int across = std::clamp(x, Padding, w + Padding - 1) - Padding;
                const unsigned char* texel =
                    picture.data_ptr() + (std::size_t{from} * w + across) * 4;
                std::copy(texel, texel + 4,
                          &texels[((std::size_t{bottom} + y) * m_width + left + x) * 4]);
            }
        }
    }
    m_texture.store(static_cast<int>(m_width), static_cast<int>(m_height), texels.data(), GL_RGBA);
    // The borders already keep filtering inside each picture; clamped to its edge rather than its
    // border, the texture also takes llvmpipe's faster way of sampling 8-bit texels.
    m_texture.setWraping(Texture::Wraping::ClampToEdge, 3);
}

} // namespace kelo
