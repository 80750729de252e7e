/*
 * Builds atlases from generated pictures, a tileset and files, reads the packed texture back from
 * OpenGL and compares it texel by texel with the sources. The sources go through `expected`, which
 * turns any channel count into RGBA, while `texels` reads the atlas as RGBA, so both sides compare
 * directly. `expectPacked` joins the two and also checks borders and overlap; the last test covers
 * sizes, names and indices that must throw. Reading the texture and its size limit needs a current
 * OpenGL context, so the tests run on a GL fixture.
 */
#include <kelo/texture/Atlas.hpp>

#include <kelo/texture/TextureBuffer.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

using Texel = std::array<unsigned char, 4>;

/// A picture whose every texel differs: its channels hold x, y and `tag`, and alpha 255 where
/// the format has it.
TextureBuffer picture(unsigned int width, unsigned int height, unsigned char tag, GLenum format) {
    const unsigned int channels = TextureBuffer::BytePerPixel(format);
    std::vector<unsigned char> bytes;
    for (unsigned int y = 0; y < height; ++y) {
        for (unsigned int x = 0; x < width; ++x) {
            // Only the first `channels` of these bytes are kept, so a one-channel picture holds x
            // + tag alone. The casts wrap at 256.
            const unsigned char texel[4] = {static_cast<unsigned char>(x + tag),
                                            static_cast<unsigned char>(y), tag, 255};
            bytes.insert(bytes.end(), texel, texel + channels);
        }
    }
    return TextureBuffer(width, height, bytes.data(), format);
}

/// The texel (x, y) of `buffer` in colour: grey over red, green and blue, opaque without alpha.
Texel expected(const TextureBuffer& buffer, unsigned int x, unsigned int y) {
    const unsigned int channels = TextureBuffer::BytePerPixel(buffer.format());
    // Rows are tightly packed: in a 7 x 3 RGBA picture, texel (2, 1) starts at byte (1 * 7 + 2) *
    // 4 = 36.
    const unsigned char* texel = buffer.data_ptr() + (y * buffer.width() + x) * channels;
    switch (channels) {
    case 1:
        return {texel[0], texel[0], texel[0], 255};
    case 2:
        return {texel[0], texel[0], texel[0], texel[1]};
    case 3:
        return {texel[0], texel[1], texel[2], 255};
    default:
        return {texel[0], texel[1], texel[2], texel[3]};
    }
}

/// The atlas's texture as OpenGL holds it.
std::vector<Texel> texels(const Atlas& atlas) {
    // Widened before multiplying, so that the product is not computed in unsigned int.
    const std::size_t count = std::size_t{atlas.width()} * atlas.height();
    const std::vector<unsigned char> bytes = test::level0(atlas.texture(), GL_RGBA, count * 4);
    std::vector<Texel> read(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(4 * i),
                  bytes.begin() + static_cast<std::ptrdiff_t>(4 * i + 4), read[i].begin());
    }
    return read;
}

unsigned int largest() {
    return static_cast<unsigned int>(test::integer(GL_MAX_TEXTURE_SIZE));
}

/// Each picture is found whole at its rectangle, and the border around it repeats its edge.
void expectPacked(const Atlas& atlas, const std::vector<TextureBuffer>& pictures) {
    const std::vector<Texel> read = texels(atlas);
    const auto at = [&](int x, int y) {
        return read[static_cast<std::size_t>(y) * atlas.width() + static_cast<std::size_t>(x)];
    };
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_EQ(atlas.count(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const Atlas::Rect& rect = atlas.rect(i);
        const TextureBuffer& picture = pictures[i];
        ASSERT_EQ(rect.width, picture.width());
        ASSERT_EQ(rect.height, picture.height());
        ASSERT_GE(rect.x, Atlas::Padding);
        ASSERT_GE(rect.y, Atlas::Padding);
        // These checks come before the texel loop because `at` tests no bounds and the loop reads
        // one texel beyond each side. The extra 1 in width and height takes in the border's far
        // column and row.
        ASSERT_TRUE(atlas.contains({rect.x, rect.y, static_cast<std::uint16_t>(rect.width + 1),
                                    static_cast<std::uint16_t>(rect.height + 1)}));
        const int w = rect.width;
        const int h = rect.height;
        // Both loops run from -1 to the size inclusive to cover the border. For a width of 7, x =
        // -1 clamps to column 0 and x = 7 to column 6; a corner clamps on both axes.
        for (int y = -1; y <= h; ++y) {
            for (int x = -1; x <= w; ++x) {
                const auto from = [](int v, int n) {
                    return static_cast<unsigned int>(std::clamp(v, 0, n - 1));
                };
                ASSERT_EQ(at(rect.x + x, rect.y + y), expected(picture, from(x, w), from(y, h)))
                    << "picture " << i << " at " << x << ", " << y;
            }
        }
        // With their borders, no two pictures overlap.
        for (std::size_t j = 0; j < i; ++j) {
            const Atlas::Rect& other = atlas.rect(j);
            // Borders may touch but not share a texel. A picture at x = 1 of width 7 has its
            // border end before 9, so a neighbour on its right must start at 10 or later.
            const bool apart =
                rect.x + w + 1 <= other.x - 1 || other.x + other.width + 1 <= rect.x - 1 ||
                rect.y + h + 1 <= other.y - 1 || other.y + other.height + 1 <= rect.y - 1;
            EXPECT_TRUE(apart) << "pictures " << j << " and " << i;
        }
    }
}

class AtlasTest : public test::GlTest {};

TEST_F(AtlasTest, PacksPicturesOfAnyFormatWithBordersOfTheirOwnEdges) {
    const std::vector<TextureBuffer> pictures = {
        picture(7, 3, 10, GL_RGBA), picture(2, 9, 40, GL_RGB), picture(5, 5, 80, GL_RED),
        picture(1, 1, 120, GL_RG), picture(16, 2, 160, GL_RGBA)};
    std::vector<std::pair<std::string, TextureBuffer>> named;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        // The names follow the order of the pictures, so "p3" and index 3 must give the same
        // rectangle.
        named.emplace_back("p" + std::to_string(i), pictures[i]);
    }
    const Atlas atlas(named);
    expectPacked(atlas, pictures);
    EXPECT_EQ(atlas.rect("p3"), atlas.rect(3));
    EXPECT_FALSE(atlas.contains({0, 0, static_cast<std::uint16_t>(atlas.width() + 1), 1}));
    EXPECT_EQ(atlas.texture().width(), static_cast<int>(atlas.width()));
}

TEST_F(AtlasTest, CutsATilesetIntoCellsInReadingOrderFromTheTopLeft) {
    // 3 × 2 whole cells of 4 × 3; the last column and row of texels belong to no cell.
    const TextureBuffer tileset = picture(13, 7, 0, GL_RGBA);
    const Atlas atlas(tileset, 4, 3);
    std::vector<TextureBuffer> cells;
    for (unsigned int row = 0; row < 2; ++row) {
        for (unsigned int column = 0; column < 3; ++column) {
            std::vector<unsigned char> bytes;
            for (unsigned int y = 0; y < 3; ++y) {
                for (unsigned int x = 0; x < 4; ++x) {
                    // Row 0 of the data is the bottom of the picture, so the top cells come from
                    // its last rows: cell row 0 reads 4 to 6, cell row 1 reads 1 to 3, and data
                    // row 0 is left over.
                    const Texel texel = expected(tileset, column * 4 + x, 7 - (row + 1) * 3 + y);
                    bytes.insert(bytes.end(), texel.begin(), texel.end());
                }
            }
            cells.emplace_back(4, 3, bytes.data(), GL_RGBA);
        }
    }
    expectPacked(atlas, cells);
    // Cells are named by their index in decimal.
    EXPECT_EQ(atlas.rect("5"), atlas.rect(5));
    // A cell wider than the 13 texels of the tileset leaves no whole cell, and a width of zero is
    // refused too.
    EXPECT_THROW(Atlas(tileset, 14, 3), std::invalid_argument);
    EXPECT_THROW(Atlas(tileset, 0, 3), std::invalid_argument);
}

TEST_F(AtlasTest, PacksFilesUnderTheirNames) {
    const Atlas atlas(std::vector<std::filesystem::path>{"assets/textures/Cube_Red.png",
                                                         "assets/textures/Cube_Blue.png"});
    const TextureBuffer red("assets/textures/Cube_Red.png", true);
    const TextureBuffer blue("assets/textures/Cube_Blue.png", true);
    expectPacked(atlas, {red, blue});
    // The name is the file's name without its folder and extension.
    EXPECT_EQ(atlas.rect("Cube_Blue"), atlas.rect(1));
}

TEST_F(AtlasTest, RefusesWhatItCannotHoldNamingIt) {
    const unsigned int side = largest();
    // Catches std::length_error only, so another exception fails the test, and a missing one shows
    // up as text in the comparison.
    const auto message = [](const auto& make) {
        try {
            make();
        } catch (const std::length_error& error) {
            return std::string(error.what());
        }
        return std::string("nothing thrown");
    };
    // The widest picture that fits with its border, then one texel more.
    EXPECT_NO_THROW(Atlas({{"fits", picture(side - 2, 1, 0, GL_RED)}}));
    // The picture that fits comes first, so the message must name the one at fault. With a texel
    // of border on each side, side - 1 needs side + 1 texels.
    EXPECT_EQ(
        message([&] {
            Atlas({{"small", picture(1, 1, 0, GL_RED)}, {"wide", picture(side - 1, 1, 0, GL_RED)}});
        }),
        "picture \"wide\" of " + std::to_string(side - 1) +
            " x 1 cannot fit the largest texture, " + std::to_string(side) + " x " +
            std::to_string(side) + ", with its border");
    EXPECT_NE(message([&] {
                  Atlas({{"tall", picture(1, side, 0, GL_RED)}});
              }).find("\"tall\" of 1 x " + std::to_string(side)),
              std::string::npos);

    const Atlas atlas({{"one", picture(1, 1, 0, GL_RED)}});
    EXPECT_THROW(atlas.rect("two"), std::out_of_range);
    EXPECT_THROW(atlas.rect(1), std::out_of_range);
    // The EXPECT_THROW above already proves that this lookup throws; without it, this block would
    // pass silently if nothing were thrown.
    try {
        atlas.rect("two");
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "no picture \"two\" in the atlas");
    }
    // Names must be unique, even for identical pictures.
    EXPECT_THROW(Atlas({{"same", picture(1, 1, 0, GL_RED)}, {"same", picture(1, 1, 0, GL_RED)}}),
                 std::invalid_argument);
}

} // namespace
} // namespace kelo
