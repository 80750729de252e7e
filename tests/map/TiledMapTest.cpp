/*
 * Loads Tiled maps in TMX and JSON, from disk and from text held in memory, and checks the model
 * they give, the limits on their size and the wording of refusals. Small builders write map, layer
 * and tileset text and encode cell data; documents() turns such texts into the reader that load()
 * asks for files. Table-driven suites run one body over many rows, so a new case is often just a
 * new row. Tests on the maps in assets/maps repeat numbers from those files, so the two have to
 * change together. Tests that need their own files on disk make them in a temporary folder and
 * remove it.
 */
#include <kelo/map/TiledMap.hpp>

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;
using Kind = TiledMap::Layer::Kind;

// KELO_SOURCE_DIR comes from the build, so the tests find the maps whatever folder they are run
// from.
const fs::path Maps = fs::path(KELO_SOURCE_DIR) / "assets" / "maps";

// Gives the whole file as one string, or an empty string when the file can't be opened, since the
// iterators of a stream without a file meet at once.
std::string textOf(const fs::path& path) {
    // Binary mode keeps line ends and other bytes as they are on disk.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Documents held in memory, beside the real tileset pictures so that those are found.
TiledMap::Reader documents(const std::map<std::string, std::string>& texts) {
    // The texts are captured by copy, so the reader stays valid after the caller's map is gone.
    return [texts](const fs::path& path) -> std::string {
        const auto found = texts.find(path.filename().string());
        // The lookup goes by file name alone, so the folder is checked apart: a reference that
        // resolves to a subfolder or a parent of Maps fails even when its file name is known.
        if (found == texts.end() || path.parent_path() != Maps) {
            // Rows that expect a missing file look for this wording after the path, and the
            // refusal has to be a std::runtime_error, which is what the tests catch.
            throw std::runtime_error(path.string() + ": no such file");
        }
        return found->second;
    };
}

// Loads `tmx` as if it were the file test.tmx in the maps folder; `others` holds further documents
// by file name, such as external tilesets. A failed load throws out of here, which lets refusal()
// wrap the call.
TiledMap fromText(const std::string& tmx, std::map<std::string, std::string> others = {}) {
    // This replaces an entry of the same name in `others`, which is a by-value copy, so the
    // caller's texts stay as they were.
    others["test.tmx"] = tmx;
    TiledMap map;
    // No such file has to exist on disk: the path only fixes the folder against which relative
    // names like squares.png are resolved.
    map.load(Maps / "test.tmx", documents(others));
    return map;
}

// A 2 × 2 orthogonal map with one embedded tileset of six tiles, gids 1 to 6; gid 7 is the first
// that is beyond it. `attributes` lands inside the <map> tag and `body` after the tileset. Tests
// cut into this text with swapped(), so the exact spelling of its attributes, their order and the
// place of the tileset matter to them.
std::string mapOf(const std::string& body, const std::string& attributes = "") {
    return R"(<map orientation="orthogonal" width="2" height="2" tilewidth="32" tileheight="32" )" +
           attributes + ">\n" +
           R"(<tileset firstgid="1" name="squares" tilewidth="32" tileheight="32" spacing="1" margin="2">
              <image source="squares.png"/></tileset>)" +
           body + "</map>";
}

// A layer named "l" with the size of mapOf's map, so its data has to hold four cells. Refusals
// quote the name, as in: layer "l".
std::string layerOf(const std::string& data, const std::string& attributes = "") {
    return R"(<layer id="1" name="l" width="2" height="2" )" + attributes + ">" + data + "</layer>";
}

// `text` with its first `from` made `to`.
std::string swapped(std::string text, const std::string& from, const std::string& to) {
    // When `from` doesn't occur, find gives npos and replace throws std::out_of_range, so a row
    // whose pattern no longer matches fails loudly instead of testing the unchanged text. Only the
    // first match changes: width="2" in a map with a layer hits the <map> tag, which comes before
    // the layer's own width.
    return text.replace(text.find(from), from.size(), to);
}

// Standard base64 with padding, three bytes to four digits. The bytes 01 00 00 make v = 0x010000,
// whose six-bit groups are 0, 16, 0 and 0, hence "AQAA".
std::string base64Of(const std::string& bytes) {
    static const char* alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Adding to i rather than subtracting from the size keeps strings shorter than two bytes from
    // wrapping the unsigned size.
    for (; i + 2 < bytes.size(); i += 3) {
        // Going through unsigned char keeps a byte of 0x80 or more from being sign-extended over
        // its neighbours.
        const auto v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16 |
                       std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
        // Takes the 24 bits from the top down, six at a time; the shift binds tighter than the
        // mask, so the mask applies to the shifted value.
        for (int shift = 18; shift >= 0; shift -= 6) {
            out += alphabet[v >> shift & 63];
        }
    }
    // One byte is left over: its eight bits fill two digits, the last four bits being zero, and
    // "==" completes the group. The 16 bytes of four gids end this way.
    if (i + 1 == bytes.size()) {
        const auto v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
        out += std::string{alphabet[v >> 18 & 63], alphabet[v >> 12 & 63]} + "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes are left over and need three digits and one "=". The 20 bytes of five gids end
        // this way.
        const auto v = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16 |
                       std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
        out += std::string{alphabet[v >> 18 & 63], alphabet[v >> 12 & 63], alphabet[v >> 6 & 63]} +
               "=";
    }
    return out;
}

// Writes each gid as four bytes, lowest first, as Tiled stores them, whatever the byte order of
// the machine. Gid 1 flipped horizontally, 0x80000001, becomes 01 00 00 80.
std::string gidBytes(const std::vector<std::uint32_t>& gids) {
    std::string bytes;
    for (const std::uint32_t gid : gids) {
        for (int shift = 0; shift < 32; shift += 8) {
            // The mask comes first so that just one byte of the gid reaches the cast.
            bytes += static_cast<char>(gid >> shift & 0xff);
        }
    }
    return bytes;
}

// Packs the bytes as a zlib stream, header and checksum included, to go under compression="zlib".
std::string zlibOf(const std::string& bytes) {
    // compressBound gives the largest size the result can take, so the buffer is big enough even
    // for data that doesn't shrink.
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    // `size` goes in as the room in the buffer and comes back as the number of bytes written.
    compress(reinterpret_cast<Bytef*>(out.data()), &size,
             reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()));
    // Drops the unused tail; without this the stream would be followed by zero bytes that don't
    // belong to it.
    out.resize(size);
    return out;
}

// A zstd frame of raw blocks: valid, uncompressed.
std::string zstdOf(const std::string& bytes) {
    // The magic number that opens a zstd frame. It holds no zero byte, so the string takes all
    // four bytes from the literal.
    std::string out = "\x28\xb5\x2f\xfd";
    // The low bits are zero: the frame has no dictionary id and no checksum after its last block.
    // Being a single segment, it has no window byte either, so the size follows at once.
    out += '\xe0'; // one segment, its size in 8 bytes
    // The content size, lowest byte first. It states the true length, so the rows with too many or
    // too few bytes are well-formed frames of the wrong size rather than corrupt ones.
    for (int shift = 0; shift < 64; shift += 8) {
        out += static_cast<char>(std::uint64_t{bytes.size()} >> shift & 0xff);
    }
    // A zstd block holds at most 128 KiB, so longer input is cut into several. The test for at ==
    // 0 lets empty input have its one block, since a frame can't end without a last block.
    for (std::size_t at = 0; at < bytes.size() || at == 0; at += 131072) {
        const std::size_t size = std::min<std::size_t>(131072, bytes.size() - at);
        // The 24-bit header has the last-block flag in bit 0, the type in bits 1 and 2, here 0 for
        // raw, and the size above them. Twenty bytes in one block give 1 | 20 << 3 = 161, written
        // as a1 00 00.
        const std::uint32_t header =
            (at + size == bytes.size() ? 1u : 0u) | static_cast<std::uint32_t>(size) << 3;
        // The header goes out lowest byte first, like the size before it.
        out += {static_cast<char>(header & 0xff), static_cast<char>(header >> 8 & 0xff),
                static_cast<char>(header >> 16 & 0xff)};
        out += bytes.substr(at, size);
        if (bytes.empty()) {
            break;
        }
    }
    return out;
}

// The message of what `load` throws, or "" when it loads.
std::string refusal(const std::function<void()>& load) {
    // Only std::runtime_error counts as a refusal. Another exception, such as std::bad_alloc or
    // std::out_of_range, passes through and fails the test that called.
    try {
        load();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

// Finds the first layer of that name, at whatever depth, since layers() lists the layers inside
// groups in the same vector. The reference points into the map, so the map has to be a variable
// that outlives it, not a temporary.
const TiledMap::Layer& layerNamed(const TiledMap& map, const std::string& name) {
    const auto found = std::find_if(map.layers().begin(), map.layers().end(),
                                    [&](const TiledMap::Layer& l) { return l.name == name; });
    if (found == map.layers().end()) {
        // Throwing ends the test with the missing name in its message; going on would dereference
        // the end of the vector.
        throw std::out_of_range("no layer " + name);
    }
    return *found;
}

// What one shipped map is expected to hold. The rows fill the fields by position, so a new field
// has to go into each of them at the same place.
struct Header {
    const char* file;
    TiledMap::Orientation orientation;
    TiledMap::StaggerAxis axis;
    TiledMap::StaggerIndex index;
    TiledMap::RenderOrder order;
    int width, height, tileWidth, tileHeight;
    bool infinite;
    // Groups count as layers too, as do the layers inside them.
    std::size_t tilesets, layers;
};

// Each row loads one file from assets/maps from disk.
class TiledMapShipped : public testing::TestWithParam<Header> {};

TEST_P(TiledMapShipped, ReadsTheHeaderTilesetsAndLayers) {
    const Header& row = GetParam();
    const TiledMap map(Maps / row.file);
    EXPECT_EQ(map.orientation(), row.orientation);
    // Axis and index are compared for staggered maps alone; what the other rows hold in these two
    // fields isn't checked.
    if (row.orientation == TiledMap::Orientation::Staggered) {
        EXPECT_EQ(map.staggerAxis(), row.axis);
        EXPECT_EQ(map.staggerIndex(), row.index);
    }
    EXPECT_EQ(map.renderOrder(), row.order);
    EXPECT_EQ(map.width(), row.width);
    EXPECT_EQ(map.height(), row.height);
    EXPECT_EQ(map.tileWidth(), row.tileWidth);
    EXPECT_EQ(map.tileHeight(), row.tileHeight);
    EXPECT_EQ(map.infinite(), row.infinite);
    EXPECT_EQ(map.tilesets().size(), row.tilesets);
    EXPECT_EQ(map.layers().size(), row.layers);
    for (const TiledMap::Layer& layer : map.layers()) {
        // A layer of an infinite map has the size of the box around its chunks, not that of the
        // map's header, and layers of other kinds have no cells of the map's size to count.
        if (layer.kind == Kind::Tiles && !row.infinite) {
            // Widened before the product, so it is formed in std::size_t like the size it is
            // compared with.
            EXPECT_EQ(layer.cells.size(), std::size_t(row.width) * std::size_t(row.height));
        }
        // An empty cell is 0; any other gid, flip bits included, has to lead to a tileset. Layers
        // without cells pass through this loop untouched.
        for (const std::uint32_t gid : layer.cells) {
            EXPECT_TRUE(gid == 0 || map.tileset(gid) != nullptr) << gid;
        }
    }
}

using O = TiledMap::Orientation;
using A = TiledMap::StaggerAxis;
using I = TiledMap::StaggerIndex;
using R = TiledMap::RenderOrder;
// The values after the file name follow Header: orientation, stagger axis and index, render order,
// size in cells, tile size, infinite, then the counts of tilesets and layers. infinite.tmx is the
// one row with the flag set, and its 30 × 20 is the size its header states, not the extent of its
// chunks.
INSTANTIATE_TEST_SUITE_P(Maps, TiledMapShipped,
                         testing::Values(Header{"isometric.tmx", O::Isometric, A::Y, I::Odd,
                                                R::RightDown, 10, 10, 64, 32, false, 3, 8},
                                         Header{"staggered-y.tmx", O::Staggered, A::Y, I::Odd,
                                                R::RightDown, 9, 12, 64, 32, false, 2, 2},
                                         Header{"staggered-x.tmx", O::Staggered, A::X, I::Even,
                                                R::RightDown, 11, 8, 64, 32, false, 2, 2},
                                         Header{"orthogonal.tmx", O::Orthogonal, A::Y, I::Odd,
                                                R::RightUp, 12, 9, 32, 32, false, 2, 2},
                                         Header{"encodings.tmx", O::Orthogonal, A::Y, I::Odd,
                                                R::RightDown, 7, 5, 32, 32, false, 1, 6},
                                         Header{"infinite.tmx", O::Isometric, A::Y, I::Odd,
                                                R::RightDown, 30, 20, 64, 32, true, 1, 1}));

// The JSON twins the generator writes beside each TMX map and TSX tileset.
class TiledMapJsonTwin : public testing::TestWithParam<const char*> {};

// The TMX map is the reference and the JSON one has to equal it field by field. Tilesets can't be
// compared whole, because an external one is read from a differently named file in each format.
TEST_P(TiledMapJsonTwin, LoadsToTheModelOfItsTmxTwin) {
    // JSON writes no class names of nested values: the project gives them.
    const TiledMap::Files project{.project = Maps / "kelo.tiled-project"};
    // The parameter is the name without its extension, from which both paths are made.
    const fs::path tmx = Maps / (std::string(GetParam()) + ".tmx");
    const TiledMap xml(tmx, project);
    // replace_extension changes the path it is called on, so it works on a copy and `tmx` keeps
    // its name.
    const TiledMap json(fs::path(tmx).replace_extension(".tmj"), project);
    EXPECT_EQ(json.orientation(), xml.orientation());
    EXPECT_EQ(json.renderOrder(), xml.renderOrder());
    EXPECT_EQ(json.staggerAxis(), xml.staggerAxis());
    EXPECT_EQ(json.staggerIndex(), xml.staggerIndex());
    // Four numbers in one vector, so that a failure prints them together.
    EXPECT_EQ(glm::ivec4(json.width(), json.height(), json.tileWidth(), json.tileHeight()),
              glm::ivec4(xml.width(), xml.height(), xml.tileWidth(), xml.tileHeight()));
    EXPECT_EQ(json.infinite(), xml.infinite());
    EXPECT_EQ(json.background(), xml.background());
    EXPECT_EQ(json.properties(), xml.properties());
    // Compares whole layers, with their cells, objects, properties and pictures as far as the
    // type's own equality goes.
    EXPECT_EQ(json.layers(), xml.layers());
    EXPECT_EQ(json.parallaxOrigin(), xml.parallaxOrigin());
    // Stops here on a mismatch, because the loop below indexes both lists by the count of the
    // first.
    ASSERT_EQ(json.tilesets().size(), xml.tilesets().size());
    for (std::size_t i = 0; i < xml.tilesets().size(); ++i) {
        const TiledMap::Tileset& a = xml.tilesets()[i];
        const TiledMap::Tileset& b = json.tilesets()[i];
        // Only the name without the extension can match: the one map refers to a .tsx and the
        // other to a .tsj. For an embedded tileset both are empty.
        EXPECT_EQ(b.source.stem(), a.source.stem());
        // The fields are gathered as std::int64_t because firstGid and the counts are unsigned
        // while the offsets can be negative; this type holds both without loss.
        EXPECT_EQ(
            (std::vector<std::int64_t>{b.firstGid, b.tileWidth, b.tileHeight, b.spacing, b.margin,
                                       b.columns, b.tileCount, b.offsetX, b.offsetY}),
            (std::vector<std::int64_t>{a.firstGid, a.tileWidth, a.tileHeight, a.spacing, a.margin,
                                       a.columns, a.tileCount, a.offsetX, a.offsetY}));
        EXPECT_EQ(b.name, a.name);
        EXPECT_EQ(b.objectAlignment, a.objectAlignment);
        EXPECT_EQ(b.collection, a.collection);
        EXPECT_EQ(b.tiles, a.tiles);
        EXPECT_EQ(b.wangSets, a.wangSets);
        EXPECT_EQ(b.properties, a.properties);
        EXPECT_EQ(b.picturePaths, a.picturePaths);
        // Guards the index into b.pictures in the loop below.
        ASSERT_EQ(b.pictures.size(), a.pictures.size());
        for (std::size_t k = 0; k < a.pictures.size(); ++k) {
            // Four bytes for each pixel. The size comes from the TMX map's picture, so the two
            // checks of width and height have to pass before the other picture is read that far.
            const std::size_t bytes =
                std::size_t{a.pictures[k].width()} * a.pictures[k].height() * 4;
            // An assertion rather than an expectation: with a smaller picture on the JSON side,
            // std::equal would read past its end.
            ASSERT_EQ(b.pictures[k].width(), a.pictures[k].width());
            ASSERT_EQ(b.pictures[k].height(), a.pictures[k].height());
            EXPECT_TRUE(std::equal(a.pictures[k].data_ptr(), a.pictures[k].data_ptr() + bytes,
                                   b.pictures[k].data_ptr()));
        }
    }
}

// Names without extension; each needs its .tmx and its .tmj in assets/maps, along with the
// tilesets that both refer to.
INSTANTIATE_TEST_SUITE_P(Maps, TiledMapJsonTwin,
                         testing::Values("isometric", "staggered-y", "staggered-x", "hexagonal",
                                         "orthogonal", "encodings", "infinite", "animated",
                                         "parallax"));

// The text goes in as test.tmx although it is JSON, so the loader can't tell the format by the
// extension. The tileset it names is XML, so both formats meet in one load. The TSX text has to be
// handed over as well, because the reader made by documents() doesn't look on disk.
TEST(TiledMapJson, TellsTheFormatByTheTextAndMixesThem) {
    // A JSON map naming a TSX tileset, under a name that says nothing of its format.
    const TiledMap map = fromText(R"({"type": "map", "orientation": "orthogonal", "width": 2,
        "height": 1, "tilewidth": 64, "tileheight": 64, "infinite": false,
        "tilesets": [{"firstgid": 1, "source": "blocks.tsx"}],
        "layers": [{"type": "tilelayer", "name": "l", "width": 2, "height": 1,
                    "data": [3, 2147483650], "tintcolor": "#80ff0000", "opacity": 0.5,
                    "offsetx": -2.5}]})",
                                  {{"blocks.tsx", textOf(Maps / "blocks.tsx")}});
    EXPECT_EQ(map.tilesets().at(0).name, "blocks");
    // find takes the tile's id within its set, so this is tile 2 of the set, which has gid 3 here.
    EXPECT_EQ(map.tilesets().at(0).find(2)->properties.get<std::int64_t>("height"), 32);
    const TiledMap::Layer& layer = map.layers().at(0);
    // 2147483650 is 0x80000002, gid 2 with the top bit set for a horizontal flip. JSON writes it
    // as a plain positive number, so it has to be read as unsigned.
    EXPECT_EQ(layer.cells, (std::vector<std::uint32_t>{3, 2 | TiledMap::FlippedHorizontally}));
    // Tiled writes colours with the alpha first: in #80ff0000, 80 is the alpha, 128, and ff the
    // red. Colour holds red, green, blue and then alpha.
    EXPECT_EQ(layer.tint, (TiledMap::Colour{255, 0, 0, 128}));
    EXPECT_FLOAT_EQ(layer.opacity, 0.5f);
    EXPECT_DOUBLE_EQ(layer.offsetX, -2.5);
}

// Compares the layers of one shipped map, each stored in another encoding, and then sends cells
// written by the helpers above through the loader, so that a mistake shared by all the shipped
// layers would show too.
TEST(TiledMap, EveryEncodingGivesTheSameCellsWithTheirFlipBits) {
    const TiledMap map(Maps / "encodings.tmx");
    // The CSV layer is the reference for the rest, being the plainest form.
    const std::vector<std::uint32_t>& csv = layerNamed(map, "csv").cells;
    // Makes sure the reference has a flipped cell; without one, equal layers would say nothing
    // about the flip bits.
    EXPECT_TRUE(std::any_of(csv.begin(), csv.end(), [](std::uint32_t gid) {
        return (gid & TiledMap::FlippedDiagonally) != 0;
    }));
    // Likewise, the reference has to hold some empty cells.
    EXPECT_TRUE(std::count(csv.begin(), csv.end(), 0u) > 0);
    for (const char* name : {"xml", "base64", "zlib", "gzip", "zstd"}) {
        EXPECT_EQ(layerNamed(map, name).cells, csv) << name;
    }
    // The same cells, written here and read back: row by row, flip bits kept.
    const std::vector<std::uint32_t> gids{6, 0, 1u | TiledMap::FlippedHorizontally, 2};
    // The path through the helpers: 4 gids become 16 bytes, are packed by zlib and written as
    // base64, and the loader has to undo each step.
    const TiledMap written =
        fromText(mapOf(layerOf(R"(<data encoding="base64" compression="zlib">)" +
                               base64Of(zlibOf(gidBytes(gids))) + "</data>")));
    EXPECT_EQ(written.layers().at(0).cells, gids);
    // Cell (1, 1) is the last of the four, at 1 · 2 + 1 = 3.
    EXPECT_EQ(written.layers().at(0).cell(1, 1), 2u);
    // Column 2 lies outside the layer, so the answer is 0. Taken as a bare index, (2, 0) would
    // land on place 2, the flipped gid of the row below.
    EXPECT_EQ(written.layers().at(0).cell(2, 0), 0u);
}

// Two chunks that don't touch, one of them at negative cells. The line break inside the second
// chunk's CSV has to be skipped as well.
TEST(TiledMap, InfiniteLayersHoldTheirChunksWhereTheyLie) {
    const TiledMap map = fromText(mapOf(R"(<layer id="1" name="l"><data encoding="csv">
        <chunk x="-2" y="-1" width="2" height="1">1,2</chunk>
        <chunk x="1" y="2" width="1" height="2">3,
        4</chunk></data></layer>)",
                                        R"(infinite="1")"));
    const TiledMap::Layer& layer = map.layers().at(0);
    // The box runs over columns −2 to 1 and rows −1 to 3, so it starts at (−2, −1) and is 4 wide
    // and 5 high.
    EXPECT_EQ((std::vector<int>{layer.x, layer.y, layer.width, layer.height}),
              (std::vector<int>{-2, -1, 4, 5}));
    // cell takes the map's own coordinates, negative ones included, not places counted from the
    // corner of the box.
    EXPECT_EQ(layer.cell(-2, -1), 1u);
    EXPECT_EQ(layer.cell(-1, -1), 2u);
    EXPECT_EQ(layer.cell(1, 2), 3u);
    EXPECT_EQ(layer.cell(1, 3), 4u);
    // Of the 4 · 5 = 20 cells four are filled; the gaps between the chunks read as empty.
    EXPECT_EQ(std::count(layer.cells.begin(), layer.cells.end(), 0u), 16);
}

TEST(TiledMap, AnInfiniteGridIsTheBoxAroundItsChunks) {
    // Chunks from cell (-32, -16) to (15, 31) of an isometric map 20 cells high, 64 × 32: the
    // box of the diamond they span, empty cells and all.
    const auto bounds = TiledMap(Maps / "infinite.tmx").gridBounds();
    ASSERT_TRUE(bounds);
    // A cell's left corner is at (x − y) · 32 + 20 · 32 − 32. Cell (−32, 31) is leftmost, at −2016
    // + 608 = −1408, and the top corner of cell (−32, −16) is at −48 · 16 = −768.
    EXPECT_EQ(bounds->first, glm::dvec2(-1408, -768));
    // Cell (15, −16) reaches farthest right, 31 · 32 + 640 + 32 = 1664, and cell (15, 31) lowest,
    // 46 · 16 + 32 = 768.
    EXPECT_EQ(bounds->second, glm::dvec2(1664, 768));
    const auto finite = TiledMap(Maps / "orthogonal.tmx").gridBounds();
    ASSERT_TRUE(finite);
    EXPECT_EQ(finite->first, glm::dvec2(0, 0));
    // A finite map needs no chunks: 12 · 32 by 9 · 32.
    EXPECT_EQ(finite->second, glm::dvec2(384, 288));
    // An infinite map without chunks has nothing to put a box around, so it gives no value, rather
    // than a box of no size.
    EXPECT_FALSE(fromText(mapOf("", R"(infinite="1")")).gridBounds());
}

// What a layer holds after loading is already combined with its groups, so code that uses the
// layer doesn't have to walk up the tree. The groups themselves stay in the list as layers of
// their own kind.
TEST(TiledMap, GroupsCombineVisibilityOpacityTintAndOffsets) {
    const TiledMap map = fromText(mapOf(R"(
        <group name="outer" offsetx="10" offsety="-4" opacity="0.5" tintcolor="#80ff8000">
          <group name="inner" offsetx="1" offsety="2" opacity="0.5" tintcolor="#ff8080ff">
            <layer name="deep" width="2" height="2" opacity="0.5" offsetx="0.5">
              <data encoding="csv">1,1,1,1</data></layer>
          </group>
          <objectgroup name="hidden" visible="0"/>
        </group>
        <layer name="top" width="2" height="2"><data encoding="csv">0,0,0,0</data></layer>)"));
    // The two groups, the layer inside them, the hidden object layer and the one on top, all in
    // one flat list.
    ASSERT_EQ(map.layers().size(), 5u);
    const TiledMap::Layer& deep = layerNamed(map, "deep");
    EXPECT_EQ(deep.kind, Kind::Tiles);
    // Counts the groups around a layer, so one at the top of the map has depth 0.
    EXPECT_EQ(deep.depth, 2);
    // `parent` is an optional place in layers(), not an id from the file.
    EXPECT_EQ(map.layers().at(*deep.parent).name, "inner");
    // 0.5 for each group and 0.5 of the layer's own: 0.5 · 0.5 · 0.5.
    EXPECT_FLOAT_EQ(deep.opacity, 0.125f);
    // Offsets add up: 10 + 1 + 0.5 across, and −4 + 2 down.
    EXPECT_DOUBLE_EQ(deep.offsetX, 11.5);
    EXPECT_DOUBLE_EQ(deep.offsetY, -2);
    // Tints multiply channel by channel over 255. Red is 255 · 128 / 255 = 128, green 128 · 128 /
    // 255 = 64, blue 0, and the alpha of the outer group stays at 128; the layer has no tint of
    // its own and changes nothing.
    EXPECT_EQ(deep.tint, (TiledMap::Colour{128, 64, 0, 128}));
    EXPECT_TRUE(deep.visible);
    EXPECT_FALSE(layerNamed(map, "hidden").visible);
    EXPECT_EQ(layerNamed(map, "hidden").kind, Kind::Objects);
    EXPECT_EQ(layerNamed(map, "top").depth, 0);
    EXPECT_EQ(layerNamed(map, "outer").kind, Kind::Group);
}

// The map's three tilesets follow each other in the gids: the floor has 1 to 4, the blocks 5 to 12
// and the props 13 to 15. The gids used below rest on that order.
TEST(TiledMap, TilesetsOfBothKindsGiveEachTileItsPicture) {
    const TiledMap map(Maps / "isometric.tmx");
    // Embedded atlas: its grid from the picture, magenta keyed out.
    const TiledMap::Tileset& floor = map.tilesets().at(0);
    EXPECT_TRUE(floor.source.empty());
    EXPECT_EQ(floor.tileCount, 4u);
    EXPECT_EQ(floor.columns, 2);
    // Gives a pointer to the picture and the part of it that shows the tile. The pointer leads
    // into the tileset, so the map has to stay alive.
    const auto [floorPicture, floorRect] = floor.picture(3);
    // Tile 3 of a set with two columns is in column 1 and row 1, so its corner is one tile of 64 ×
    // 32 in from each side.
    EXPECT_EQ(floorRect, (TiledMap::Rect{64, 32, 64, 32}));
    EXPECT_EQ(floorPicture->format(), unsigned{GL_RGBA});
    // Offset 3 is the alpha of the first pixel, which has to be 0 for a keyed colour.
    EXPECT_EQ(floorPicture->data_ptr()[3], 0); // the top-left corner is magenta
    // The pixel at (32, 16) of a picture 128 wide, the middle of tile 0: it isn't magenta and has
    // to stay opaque.
    EXPECT_EQ(floorPicture->data_ptr()[(16 * 128 + 32) * 4 + 3], 255);
    // External atlas with margin and spacing.
    const TiledMap::Tileset& blocks = *map.tileset(5 + 6);
    EXPECT_EQ(blocks.source, Maps / "blocks.tsx");
    EXPECT_EQ(blocks.firstGid, 5u);
    EXPECT_EQ(blocks.columns, 4);
    EXPECT_EQ(blocks.tileCount, 8u);
    // Tile 6 with four columns is in column 2 and row 1. The margin is 1 and each step is 64 + 2,
    // which puts the corner at (133, 67).
    EXPECT_EQ(blocks.picture(6).second, (TiledMap::Rect{1 + 2 * 66, 1 + 66, 64, 64}));
    // Collection: one picture per tile, its offset and alignment.
    const TiledMap::Tileset& props = *map.tileset(13);
    EXPECT_TRUE(props.collection);
    EXPECT_EQ(props.tileCount, 3u);
    EXPECT_EQ(props.offsetX, 2);
    EXPECT_EQ(props.offsetY, -3);
    EXPECT_EQ(props.objectAlignment, TiledMap::Alignment::Bottom);
    const auto [tall, tallRect] = props.picture(2);
    // A tile of a collection takes up its whole picture, so the rectangle starts at (0, 0) and has
    // the picture's size, even where that differs from the map's tiles.
    EXPECT_EQ(tallRect, (TiledMap::Rect{0, 0, 64, 96}));
    EXPECT_EQ(tall->width(), 64u);
    // The props hold three tiles, 13 to 15, so 16 is the first gid that belongs to no tileset.
    EXPECT_EQ(map.tileset(16), nullptr);
    // Gid 0 stands for an empty cell and has no tileset.
    EXPECT_EQ(map.tileset(0), nullptr);
    // Callers may pass a gid straight from a cell: the flip bits don't take part in the search.
    EXPECT_EQ(map.tileset(13 | TiledMap::FlippedVertically), &props);
}

// Looks at the properties of the map, of a layer, of tiles and of an object, which all go through
// the same type. The value has the type the file declares, and get doesn't convert between types.
TEST(TiledMap, PropertiesReadAsTypedValues) {
    const TiledMap map(Maps / "isometric.tmx");
    const TiledMap::Properties& p = map.properties();
    EXPECT_EQ(p.size(), 7u);
    EXPECT_EQ(p.get<std::string>("title"), "Generated");
    EXPECT_EQ(p.get<std::int64_t>("level"), 3);
    EXPECT_DOUBLE_EQ(p.get<double>("gravity"), 9.81);
    EXPECT_FALSE(p.get<bool>("dark"));
    // The colour comes out opaque, with its alpha at 255.
    EXPECT_EQ(p.get<TiledMap::Colour>("sky"), (TiledMap::Colour{0x87, 0xaa, 0xff, 0xff}));
    // A file property becomes a path resolved against the map's folder, not the bare text from the
    // file.
    EXPECT_EQ(p.get<fs::path>("music"), Maps / "sounds" / "theme.ogg");
    // A reference to an object is kept as its id; finding the object is left to the caller.
    EXPECT_EQ(p.get<TiledMap::ObjectRef>("spawn").id, 2u);
    // A name that isn't there throws std::out_of_range, while a value of another type throws
    // std::bad_variant_access, so the two can be told apart.
    EXPECT_THROW(p.at("absent"), std::out_of_range);
    EXPECT_THROW(p.get<std::int64_t>("title"), std::bad_variant_access);

    EXPECT_EQ(layerNamed(map, "floor").properties.get<std::string>("kind"), "ground");
    EXPECT_TRUE(map.tilesets().at(0).find(1)->properties.get<bool>("walkable"));
    // tileset takes a gid and find an id within the set; here both mean the same tile, since 7 − 5
    // = 2.
    const TiledMap::Tile& wall = *map.tileset(7)->find(2);
    EXPECT_EQ(wall.className, "wall");
    EXPECT_EQ(wall.properties.get<std::int64_t>("height"), 32);
    EXPECT_EQ(wall.properties.get<TiledMap::Colour>("colour"),
              (TiledMap::Colour{0x30, 0x50, 0xc8, 0xff}));
    const TiledMap::Object& tree = layerNamed(map, "things").objects.at(0);
    EXPECT_EQ(tree.properties.get<std::int64_t>("age"), 120);
    EXPECT_EQ(tree.properties.get<TiledMap::ObjectRef>("friend").id, 2u);
}

// The objects are looked up by their place in the layer, so the order in which the file lists them
// is part of what the test needs.
TEST(TiledMap, ObjectsKeepTheirPlaceSizeTurnAndVisibility) {
    const TiledMap map(Maps / "isometric.tmx");
    const TiledMap::Layer& things = layerNamed(map, "things");
    ASSERT_EQ(things.objects.size(), 10u);
    EXPECT_FALSE(things.indexOrder);
    const TiledMap::Object& turned = things.objects.at(2);
    // Gid 14 is the second tile of the props, whose gids start at 13; an object's gid keeps its
    // flip bit as a cell's does.
    EXPECT_EQ(turned.gid, 14u | TiledMap::FlippedHorizontally);
    EXPECT_DOUBLE_EQ(turned.x, 192);
    EXPECT_DOUBLE_EQ(turned.y, 256);
    // The size belongs to the object and not to its tile: the tile of this gid doesn't decide the
    // 72.
    EXPECT_DOUBLE_EQ(turned.width, 72);
    EXPECT_DOUBLE_EQ(turned.rotation, 30);
    EXPECT_FALSE(things.objects.at(3).visible);
    EXPECT_EQ(things.objects.at(4).gid, 0u); // a shape: data, not drawn
    EXPECT_EQ(things.objects.at(0).className, "scenery");
}

// The parameter is the map file, so each test of this suite runs on the TMX map and on its JSON
// twin.
class TiledMapObjects : public testing::TestWithParam<const char*> {};

// Object 5 gives little more than a place and takes the rest from its template; object 6 gives a
// name, a flipped gid and an age of its own, which win over the template's values.
TEST_P(TiledMapObjects, FromATemplateTakeItsValuesWhereTheyGiveNoneOfTheirOwn) {
    const TiledMap map(Maps / GetParam());
    const std::vector<TiledMap::Object>& objects = layerNamed(map, "things").objects;
    ASSERT_EQ(objects.size(), 10u);
    const TiledMap::Object& plain = objects.at(5);
    EXPECT_EQ(plain.id, 6u);
    EXPECT_EQ(plain.name, "tree");
    EXPECT_EQ(plain.className, "scenery");
    EXPECT_EQ(plain.gid, 13u); // the template's first tile, as the map counts it
    EXPECT_EQ(glm::dvec4(plain.x, plain.y, plain.width, plain.height),
              glm::dvec4(300, 200, 32, 48));
    // The template gives the age and the leaves here, as the object has no values of its own for
    // them.
    EXPECT_EQ(plain.properties.get<std::int64_t>("age"), 120);
    EXPECT_TRUE(plain.properties.get<bool>("leaves"));
    const TiledMap::Object& own = objects.at(6);
    EXPECT_EQ(own.id, 7u);
    EXPECT_EQ(own.name, "old tree");
    EXPECT_EQ(own.className, "scenery");
    // Flipping the object doesn't disturb the translation of the template's gid: it is still 13,
    // with the flip bit beside it.
    EXPECT_EQ(own.gid, 13u | TiledMap::FlippedHorizontally);
    EXPECT_EQ(glm::dvec4(own.x, own.y, own.width, own.height), glm::dvec4(140, 300, 32, 48));
    EXPECT_EQ(own.properties.get<std::int64_t>("age"), 300);
    // Properties are merged by name: giving an age of its own doesn't cost the object the leaves
    // of its template.
    EXPECT_TRUE(own.properties.get<bool>("leaves"));
}

TEST_P(TiledMapObjects, ShapesAndTextsAreKeptAsData) {
    const TiledMap map(Maps / GetParam());
    const std::vector<TiledMap::Object>& objects = layerNamed(map, "things").objects;
    using Shape = TiledMap::Object::Shape;
    EXPECT_EQ(objects.at(4).shape, Shape::Rectangle);
    EXPECT_EQ(objects.at(7).shape, Shape::Ellipse);
    EXPECT_EQ(objects.at(7).width, 40);
    EXPECT_EQ(objects.at(8).shape, Shape::Polygon);
    // The points keep their order, their signs and their fractions.
    EXPECT_EQ(objects.at(8).points, (std::vector<glm::dvec2>{{0, 0}, {30, -10}, {60, 5.5}}));
    EXPECT_EQ(objects.at(9).shape, Shape::Text);
    EXPECT_EQ(objects.at(9).text, "Hello, map");
    // Without a gid these objects aren't tiles, so code that draws tile objects can pass over them
    // by testing for 0.
    for (const std::size_t shape : {7u, 8u, 9u}) {
        EXPECT_EQ(objects.at(shape).gid, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, TiledMapObjects,
                         testing::Values("isometric.tmx", "isometric.tmj"));

// Run on both formats, like the objects above.
class TiledMapWangSets : public testing::TestWithParam<const char*> {};

TEST_P(TiledMapWangSets, AreKeptAsData) {
    const TiledMap map(Maps / GetParam());
    // The second tileset of the map, the blocks, is the one with a Wang set.
    const std::vector<TiledMap::WangSet>& sets = map.tilesets().at(1).wangSets;
    ASSERT_EQ(sets.size(), 1u);
    const TiledMap::WangSet& set = sets[0];
    EXPECT_EQ(set.name, "ground");
    EXPECT_EQ(set.type, TiledMap::WangSet::Type::Corner);
    EXPECT_EQ(set.tile, 0);
    // The numbers in the wangids below count these colours from 1: grass is 1 and rock 2, while 0
    // means no colour.
    EXPECT_EQ(set.colors,
              (std::vector<TiledMap::WangColor>{{"grass", "", {0, 255, 0, 255}, 1, 1.0, {}},
                                                {"rock", "", {128, 128, 128, 255}, 2, 0.5, {}}}));
    // A wangid has eight places going round the tile, edges and corners in turn. In a corner set
    // only the odd places are filled: tile 0 is grass at all four, tile 3 has rock at two of them.
    EXPECT_EQ(set.tiles, (std::vector<TiledMap::WangTile>{{0, {0, 1, 0, 1, 0, 1, 0, 1}},
                                                          {3, {0, 1, 0, 2, 0, 2, 0, 1}}}));
}

INSTANTIATE_TEST_SUITE_P(Formats, TiledMapWangSets,
                         testing::Values("isometric.tmx", "isometric.tmj"));

// Each format is loaded twice, with the project below and without it in the next test, and the two
// tests show what the project adds.
class TiledMapProject : public testing::TestWithParam<const char*> {};

// Values are settled in order: what the map writes wins, then the default that an enclosing class
// gives its member, then the type's own. Object 1 of the layer carries all the properties used
// here.
TEST_P(TiledMapProject, GivesClassesTheirDefaultsAndEnumsTheirValues) {
    const TiledMap map(Maps / GetParam(), {.project = Maps / "kelo.tiled-project"});
    const TiledMap::Properties& spawn = layerNamed(map, "things").objects.at(1).properties;
    const auto& enemy = spawn.get<TiledMap::ClassValue>("enemy");
    EXPECT_EQ(enemy.type, "Enemy");
    const TiledMap::Properties& members = enemy.members();
    // The map writes only two of these four members; the project's class supplies the others.
    EXPECT_EQ(members.size(), 4u);
    EXPECT_EQ(members.get<std::int64_t>("hp"), 25);      // the map's
    EXPECT_DOUBLE_EQ(members.get<double>("speed"), 1.5); // the class's default
    // An enum value carries its type's name, its number and the names that the number stands for.
    EXPECT_EQ(members.get<TiledMap::EnumValue>("kind"), (TiledMap::EnumValue{"Kind", 0, {"orc"}}));
    // A nested value: x the map's, y the default the class Enemy gives its member.
    const auto& home = members.get<TiledMap::ClassValue>("home");
    EXPECT_EQ(home.type, "Point");
    EXPECT_EQ(home.members().get<std::int64_t>("x"), 3);
    // The map leaves y out, so the 7 can only come from the project.
    EXPECT_EQ(home.members().get<std::int64_t>("y"), 7);
    // Enums from either form: a name, a number, flags as bits or as names.
    EXPECT_EQ(spawn.get<TiledMap::EnumValue>("kind"), (TiledMap::EnumValue{"Kind", 1, {"elf"}}));
    // Flags are bits: 5 = 1 + 4 gives the first and third names, "fly" and "burn".
    EXPECT_EQ(spawn.get<TiledMap::EnumValue>("powers"),
              (TiledMap::EnumValue{"Powers", 5, {"fly", "burn"}}));
    // 6 = 2 + 4 gives the second and third, so "swim" is the bit of value 2.
    EXPECT_EQ(spawn.get<TiledMap::EnumValue>("wards"),
              (TiledMap::EnumValue{"Powers", 6, {"swim", "burn"}}));
}

// A map has to load without its project as well. Nothing is filled in then, and an enum stays the
// plain string or number that the file has.
TEST_P(TiledMapProject, WithoutItKeepsWhatTheFileWrites) {
    const TiledMap map(Maps / GetParam());
    const TiledMap::Properties& spawn = layerNamed(map, "things").objects.at(1).properties;
    const TiledMap::Properties& members = spawn.get<TiledMap::ClassValue>("enemy").members();
    // Only hp and home are written in the map; speed and kind need the project.
    EXPECT_EQ(members.size(), 2u);
    EXPECT_EQ(members.get<std::int64_t>("hp"), 25);
    // Only x is written for home, so there is no y here.
    EXPECT_EQ(members.get<TiledMap::ClassValue>("home").members().size(), 1u);
    EXPECT_EQ(spawn.get<std::string>("kind"), "elf");
    EXPECT_EQ(spawn.get<std::int64_t>("powers"), 5);
}

INSTANTIATE_TEST_SUITE_P(Formats, TiledMapProject,
                         testing::Values("isometric.tmx", "isometric.tmj"));

// `project` is the text of a project file and `property` goes into the map's <properties>. It may
// be empty for rows in which the project itself is at fault. `message` is a part of the text that
// is expected.
struct ProjectCase {
    const char* name;
    std::string project, property; // the map's property
    const char* message;
};

class TiledMapProjectRefuses : public testing::TestWithParam<ProjectCase> {};

// Some rows fail in the map and some in the project file, so each message begins with the name of
// the file that has to be blamed.
TEST_P(TiledMapProjectRefuses, NamingTheFileAndTheType) {
    const ProjectCase& row = GetParam();
    // Both files come from the same reader. The properties are put in front of the first <tileset.
    const std::map<std::string, std::string> texts{
        {"test.tmx",
         swapped(mapOf(""), "<tileset", "<properties>" + row.property + "</properties><tileset")},
        {"test.tiled-project", row.project}};
    TiledMap map;
    try {
        // The project is read through `texts` too; nothing of this name has to be on disk.
        map.load(Maps / "test.tmx",
                 {.texts = documents(texts), .project = Maps / "test.tiled-project"});
        FAIL() << "loaded";
    } catch (const std::runtime_error& error) {
        // Looks for a part of the message, as the path in front of it depends on where the sources
        // are.
        EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
    }
}

// A project with an enum of two values, which limits its numbers to 0 and 1, and a class with a
// member of its own type. Filling in the defaults of that class would never end without a limit on
// the depth.
const std::string Types = R"({"propertyTypes": [
    {"name": "Kind", "type": "enum", "storageType": "string", "values": ["a", "b"]},
    {"name": "Loop", "type": "class", "members": [{"name": "self", "type": "class", "propertyType": "Loop"}]}]})";

// The rows for the map use Types and the last kind brings a broken project. ClassHoldingItself
// doesn't nest anything in the map: the one property of type Loop makes the loader go down through
// the defaults until the limit of 32 stops it.
INSTANTIATE_TEST_SUITE_P(
    Input, TiledMapProjectRefuses,
    testing::Values(
        ProjectCase{"UnknownClass", Types,
                    R"(<property name="p" type="class" propertytype="Enemy"/>)",
                    "test.tmx: unknown class \"Enemy\": the project"},
        ProjectCase{"UnknownEnum", Types,
                    R"(<property name="p" type="string" propertytype="Colours" value="a"/>)",
                    "test.tmx: unknown enum \"Colours\""},
        ProjectCase{"NotAValueOfTheEnum", Types,
                    R"(<property name="p" type="string" propertytype="Kind" value="c"/>)",
                    "test.tmx: property \"p\": \"c\" is not a value of enum \"Kind\""},
        ProjectCase{
            "NumberBeyondTheEnum", Types,
            R"(<property name="p" type="int" propertytype="Kind" value="2"/>)",
            "test.tmx: attribute value=\"2\" of <property> \"p\" is not a number from 0 to 1"},
        ProjectCase{"ClassHoldingItself", Types,
                    R"(<property name="p" type="class" propertytype="Loop"/>)",
                    "class values nested deeper than 32"},
        ProjectCase{
            "BadProject", "{\"propertyTypes\": 3}", "",
            "test.tiled-project: \"propertyTypes\" of the project is a value, not an array"},
        ProjectCase{"UnknownKindOfType", R"({"propertyTypes": [{"name": "X", "type": "struct"}]})",
                    "", "test.tiled-project: unknown property type \"struct\""}),
    test::caseName<ProjectCase>);

// Groups multiply their children's parallax; an image layer keeps its picture, keyed by its
// transparent colour, and its repeat; one naming no picture draws nothing.
TEST(TiledMap, ImageLayersAndParallaxAreReadWithTheirGroups) {
    // The names tell the order to expect in layers(): the group "far", then "sky" and "hills"
    // inside it, then "none" outside.
    const TiledMap map = fromText(mapOf(
        R"(<group name="far" parallaxx="0.5" offsetx="4">
             <imagelayer name="sky" offsetx="3" offsety="-2" opacity="0.5" repeatx="1"
                         parallaxx="0.5" parallaxy="2" tintcolor="#ff0000">
               <image source="squares.png" trans="141414"/></imagelayer>
             <layer name="hills" width="2" height="2"><data encoding="csv">0,0,0,0</data></layer>
           </group>
           <imagelayer name="none" repeaty="true"><image source=""/></imagelayer>)",
        R"(parallaxoriginx="-16" parallaxoriginy="24.5")"));
    EXPECT_EQ(map.parallaxOrigin(), glm::dvec2(-16, 24.5));
    ASSERT_EQ(map.layers().size(), 4u);
    const TiledMap::Layer& sky = map.layers()[1];
    EXPECT_EQ(sky.kind, Kind::Image);
    // Parallax multiplies, 0.5 · 0.5 across and 1 · 2 down, while offsets add, 4 + 3 across and 0
    // − 2 down.
    EXPECT_EQ(glm::dvec4(sky.parallaxX, sky.parallaxY, sky.offsetX, sky.offsetY),
              glm::dvec4(0.25, 2, 7, -2));
    EXPECT_FLOAT_EQ(sky.opacity, 0.5f);
    // A colour of six digits has no alpha, which then is 255.
    EXPECT_EQ(sky.tint, (TiledMap::Colour{255, 0, 0, 255}));
    EXPECT_TRUE(sky.repeatX);
    EXPECT_FALSE(sky.repeatY);
    EXPECT_EQ(sky.imagePath, Maps / "squares.png");
    // The tileset shows the same picture without a transparent colour, so its pixels tell what the
    // file holds.
    const TextureBuffer& squares = map.tilesets().at(0).pictures.at(0);
    // Has to hold before the loop, which reads both pictures by the tileset's size.
    ASSERT_EQ(glm::uvec2(sky.image.width(), sky.image.height()),
              glm::uvec2(squares.width(), squares.height()));
    // The same pixels as the tileset's, but for the keyed colour.
    std::size_t keyed = 0;
    // i steps over bytes, four for each pixel, so i itself is the offset of the pixel's red.
    for (std::size_t i = 0; i < std::size_t{squares.width()} * squares.height() * 4; i += 4) {
        const unsigned char* from = squares.data_ptr() + i;
        const unsigned char* got = sky.image.data_ptr() + i;
        // 20 is the 0x14 of trans="141414" in decimal.
        const bool border = from[0] == 20 && from[1] == 20 && from[2] == 20;
        keyed += border ? 1 : 0;
        // A keyed pixel loses its alpha but keeps its colour; every other pixel has to be the same
        // in all four channels.
        ASSERT_EQ(glm::ivec4(got[0], got[1], got[2], got[3]),
                  glm::ivec4(from[0], from[1], from[2], border ? 0 : from[3]));
    }
    // If no pixel had the colour, the loop would pass without having tested the keying.
    EXPECT_GT(keyed, 0u);
    // "hills" has no parallax of its own: 0.5 comes from the group, and down it keeps the default
    // of 1.
    EXPECT_EQ(glm::dvec2(map.layers()[2].parallaxX, map.layers()[2].parallaxY), glm::dvec2(0.5, 1));
    const TiledMap::Layer& none = map.layers()[3];
    EXPECT_EQ(none.kind, Kind::Image);
    // An empty source isn't an error, unlike the name of a picture that doesn't exist. The layer
    // stays in the list, and its repeat is still read.
    EXPECT_TRUE(none.image.empty());
    // The file says "true" here and "1" for the sky; both forms have to work.
    EXPECT_TRUE(none.repeatY);
    EXPECT_EQ(glm::dvec2(none.parallaxX, none.parallaxY), glm::dvec2(1, 1));
}

// Only preserve-aspect-fit sets aspectFit. The default, with no attribute at all, and "stretch"
// both leave it false.
TEST(TiledMap, AGridTilesetKeepsItsFillMode) {
    for (const auto& [fill, fits] :
         {std::pair{"", false}, std::pair{R"(fillmode="stretch")", false},
          std::pair{R"(fillmode="preserve-aspect-fit")", true}}) {
        // The attributes are slipped in behind the name of the embedded tileset. With an empty
        // `fill` only tilerendersize is added.
        const TiledMap map =
            fromText(swapped(mapOf(""), R"(name="squares")",
                             R"(name="squares" tilerendersize="grid" )" + std::string(fill)));
        EXPECT_TRUE(map.tilesets().at(0).gridSize);
        EXPECT_EQ(map.tilesets().at(0).aspectFit, fits) << fill;
    }
}

// The file has three frames, for tiles 5, 0 and 2. The one that lasts 0 is dropped and the others
// stay in the order of the file, not sorted by tile.
TEST(TiledMap, TileAnimationsKeepTheirFramesInOrderAndDropThoseOfNoTime) {
    const TiledMap map = fromText(swapped(mapOf(""), R"(<image source="squares.png"/>)",
                                          R"(<image source="squares.png"/>
        <tile id="2"><animation><frame tileid="5" duration="120"/><frame tileid="0" duration="0"/>
            <frame tileid="2" duration="40"/></animation></tile>)"));
    // The pointer leads into the map's tileset and is null for a tile that the set has no data on,
    // hence the assertion before it is used.
    const TiledMap::Tile* tile = map.tilesets().at(0).find(2);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->animation, (std::vector<TiledMap::Tile::Frame>{{.tileId = 5, .duration = 120},
                                                                   {.tileId = 2, .duration = 40}}));
}

// `tmx` is the text loaded as test.tmx, and `others` holds the files it may refer to by name.
// `file` differs from test.tmx where the fault lies in a tileset or a template.
struct BadCase {
    const char* name;
    std::string tmx;
    std::map<std::string, std::string> others;
    const char* file; // the file the message must name
    const char* message;
};

// Shared by two tables, one of XML texts and one of JSON texts, which appear as separate instances
// of the suite.
class TiledMapRefuses : public testing::TestWithParam<BadCase> {};

TEST_P(TiledMapRefuses, NamingTheFileAndWhatWasWrongAndKeepsTheMapItHeld) {
    const BadCase& row = GetParam();
    // A map that loads comes first, so that there is something to lose when the second load fails.
    TiledMap map(Maps / "encodings.tmx");
    std::map<std::string, std::string> texts = row.others;
    texts["test.tmx"] = row.tmx;
    try {
        // Loads into the same object. A loader that filled its members as it went would leave a
        // mix of the two maps behind.
        map.load(Maps / "test.tmx", documents(texts));
        FAIL() << "loaded";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // rfind with position 0 can match only at the start, so the message has to begin with the
        // full path of the file at fault, then a colon.
        EXPECT_EQ(message.rfind((Maps / row.file).string() + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
    }
    // The path, the layers and the pictures are still those of encodings.tmx: a load either
    // succeeds as a whole or changes nothing.
    EXPECT_EQ(map.path(), Maps / "encodings.tmx");
    EXPECT_EQ(map.layers().size(), 6u);
    EXPECT_EQ(map.tilesets().at(0).pictures.size(), 1u);
}

// Four cells, as many as layerOf's layer needs, within the six gids of mapOf's tileset.
const std::string Csv4 = R"(<data encoding="csv">1,2,3,4</data>)";

// A Wang set of one colour with a tile of the wangid `id`, closing a tileset.
std::string wangSetOf(const std::string& id) {
    // Goes in place of the </tileset> of mapOf, which is why it ends with one. The set has one
    // colour, so a valid id has eight numbers that are each 0 or 1.
    return R"(<wangsets><wangset name="w" type="edge"><wangcolor name="c" color="#ff0000"/>)"
           R"(<wangtile tileid="0" wangid=")" +
           id + R"("/></wangset></wangsets></tileset>)";
}
// A tileset file that names itself as its source, the shortest loop there can be.
const std::string SelfTsx = R"(<tileset source="self.tsx"/>)";

INSTANTIATE_TEST_SUITE_P(Input, TiledMapRefuses,
                         testing::Values(
                             BadCase{
                                 "MissingFile",
                                 R"(<map width="1" height="1" tilewidth="8" tileheight="8"><tileset firstgid="1" source="absent.tsx"/></map>)",
                                 {},
                                 "absent.tsx",
                                 "no such file"},
                             BadCase{
                                 "AnimationOfATileOutsideTheSet",
                                 swapped(mapOf(""), R"(<image source="squares.png"/>)",
                                         R"(<image source="squares.png"/><tile id="1"><animation>
                                                 <frame tileid="6" duration="10"/></animation></tile>)"),
                                 {},
                                 "test.tmx",
                                 "the animation of tile 1 shows tile 6, which the set does "
                                 "not hold"},
                             BadCase{"ImageLayerPictureMissing",
                                     mapOf(R"(<imagelayer name="sky"><image source="absent.png"/>
                                              </imagelayer>)"),
                                     {},
                                     "test.tmx",
                                     "layer \"sky\": its picture"},
                             BadCase{"ImageLayerPictureInsideTheFile",
                                     mapOf(R"(<imagelayer name="sky"><image format="png">
                                              <data encoding="base64">iVBORw0KGgo=</data>
                                              </image></imagelayer>)"),
                                     {},
                                     "test.tmx",
                                     "layer \"sky\": pictures held inside the file are not "
                                     "supported"},
                             BadCase{"UnknownFillMode",
                                     swapped(mapOf(""), R"(name="squares")",
                                             R"(name="squares" fillmode="crop")"),
                                     {},
                                     "test.tmx",
                                     "unknown fill mode \"crop\" in <tileset"},
                             BadCase{"MalformedXml",
                                     "<map>\n<layer>\n  <data></layr>",
                                     {},
                                     "test.tmx",
                                     "malformed XML at line 3, column 11"},
                             BadCase{"UnknownOrientation",
                                     swapped(mapOf(""), "orthogonal", "diagonal"),
                                     {},
                                     "test.tmx",
                                     "unknown orientation \"diagonal\""},
                             BadCase{"WangIdShort",
                                     swapped(mapOf(""), "</tileset>", wangSetOf("0,1,0,1,0,1,0")),
                                     {},
                                     "test.tmx",
                                     "the wangid of tile 0 holds 7 colours, not 8"},
                             BadCase{"WangColourBeyondTheSet",
                                     swapped(mapOf(""), "</tileset>", wangSetOf("0,1,0,1,0,1,0,2")),
                                     {},
                                     "test.tmx",
                                     "the wangid of tile 0 names colour 2 of its 1"},
                             BadCase{"HexSideLongerThanTheTile",
                                     swapped(mapOf(""), "orthogonal",
                                             R"(hexagonal" hexsidelength="40)"),
                                     {},
                                     "test.tmx",
                                     "attribute hexsidelength=\"40\" of <map> is not a number "
                                     "from 0 to 32"},
                             BadCase{"UnknownEncoding",
                                     mapOf(layerOf(R"(<data encoding="hex">00</data>)")),
                                     {},
                                     "test.tmx",
                                     "unknown encoding \"hex\""},
                             BadCase{
                                 "UnknownCompression",
                                 mapOf(layerOf(
                                     R"(<data encoding="base64" compression="lzma">AAAA</data>)")),
                                 {},
                                 "test.tmx",
                                 "unknown compression \"lzma\""},
                             BadCase{"GidBeyondEveryTileset",
                                     mapOf(layerOf(R"(<data encoding="csv">1,7,0,0</data>)")),
                                     {},
                                     "test.tmx",
                                     "gid 7 at cell (1, 0) of layer \"l\" is beyond every tileset"},
                             BadCase{
                                 "ObjectGidBeyond",
                                 mapOf(
                                     R"(<objectgroup name="o"><object id="3" gid="9"/></objectgroup>)"),
                                 {},
                                 "test.tmx",
                                 "gid 9 of object 3 in layer \"o\" is beyond every tileset"},
                             BadCase{
                                 "MissingPicture",
                                 R"(<map width="1" height="1" tilewidth="8" tileheight="8"><tileset firstgid="1" name="t" tilewidth="8" tileheight="8"><image source="nowhere.png"/></tileset></map>)",
                                 {},
                                 "test.tmx",
                                 "tileset \"t\": its picture"},
                             BadCase{
                                 "BadBase64",
                                 mapOf(layerOf(R"(<data encoding="base64">AA*A</data>)")),
                                 {},
                                 "test.tmx",
                                 "bad base64 in layer \"l\""},
                             BadCase{"TruncatedBase64",
                                     mapOf(layerOf(R"(<data encoding="base64">AAAAAAA</data>)")),
                                     {},
                                     "test.tmx",
                                     "bad base64"},
                             BadCase{
                                 "CorruptZlib",
                                 mapOf(layerOf(
                                     R"(<data encoding="base64" compression="zlib">AAAAAAAAAAAA</data>)")),
                                 {},
                                 "test.tmx",
                                 "corrupt zlib data in layer \"l\""},
                             BadCase{
                                 "CorruptGzip",
                                 mapOf(layerOf(
                                     R"(<data encoding="base64" compression="gzip">H4sIAAAAAAAA</data>)")),
                                 {},
                                 "test.tmx",
                                 "corrupt gzip data"},
                             BadCase{
                                 "CorruptZstd",
                                 mapOf(layerOf(
                                     R"(<data encoding="base64" compression="zstd">KLUv/QBYAQ==</data>)")),
                                 {},
                                 "test.tmx",
                                 "corrupt zstd data"},
                             BadCase{"TooFewCells",
                                     mapOf(layerOf(R"(<data encoding="csv">1,2,3</data>)")),
                                     {},
                                     "test.tmx",
                                     "its data holds 3 cells where its size needs 4 cells"},
                             BadCase{
                                 "TooManyBytes",
                                 mapOf(layerOf(R"(<data encoding="base64">)" +
                                               base64Of(gidBytes({1, 1, 1, 1, 1})) + "</data>")),
                                 {},
                                 "test.tmx",
                                 "its data holds more bytes"},
                             BadCase{"TooManyZlibBytes",
                                     mapOf(layerOf(
                                         R"(<data encoding="base64" compression="zlib">)" +
                                         base64Of(zlibOf(gidBytes({1, 1, 1, 1, 1}))) + "</data>")),
                                     {},
                                     "test.tmx",
                                     "its data holds more bytes"},
                             BadCase{"TooManyZstdBytes",
                                     mapOf(layerOf(
                                         R"(<data encoding="base64" compression="zstd">)" +
                                         base64Of(zstdOf(gidBytes({1, 1, 1, 1, 1}))) + "</data>")),
                                     {},
                                     "test.tmx",
                                     "its data holds more bytes"},
                             BadCase{
                                 "OneZstdByteTooMany",
                                 mapOf(layerOf(R"(<data encoding="base64" compression="zstd">)" +
                                               base64Of(zstdOf(gidBytes({1, 1, 1, 1}) + "x")) +
                                               "</data>")),
                                 {},
                                 "test.tmx",
                                 "its data holds more bytes"},
                             BadCase{
                                 "TooFewZstdBytes",
                                 mapOf(layerOf(R"(<data encoding="base64" compression="zstd">)" +
                                               base64Of(zstdOf(gidBytes({1, 1, 1}))) + "</data>")),
                                 {},
                                 "test.tmx",
                                 "its data holds 12 bytes where its size needs 4 cells"},
                             BadCase{"BadCsv",
                                     mapOf(layerOf(R"(<data encoding="csv">1,x,3,4</data>)")),
                                     {},
                                     "test.tmx",
                                     "bad CSV data at character 3"},
                             BadCase{"MapTooLarge",
                                     swapped(mapOf(layerOf(Csv4)), R"(width="2" height="2")",
                                             R"(width="9000" height="9000")"),
                                     {},
                                     "test.tmx",
                                     "larger than the 16777216 cells a layer may hold"},
                             BadCase{"ChunksTooFarApart", mapOf(R"(<layer name="l"><data encoding="csv"><chunk x="0" y="0" width="1" height="1">1</chunk><chunk x="4000" y="4000" width="1" height="1">1</chunk></data></layer>)", R"(infinite="1")"), {}, "test.tmx", "its chunks lie too far apart"}, BadCase{"OverlappingChunks", mapOf(R"(<layer name="l"><data encoding="csv"><chunk x="0" y="0" width="2" height="1">1,1</chunk><chunk x="1" y="-1" width="1" height="2">1,1</chunk></data></layer>)", R"(infinite="1")"), {}, "test.tmx", "its chunk at (1, -1) overlaps another at cell (1, 0)"},
                             BadCase{
                                 "TreeTooLarge",
                                 [] {
                                     // Built by code because the row needs nine million elements;
                                     // the text alone is 36 MB.
                                     std::string elements;
                                     // The expected message begins with 576000, as nine million
                                     // elements at 64 bytes make 576,000,000, above the budget of
                                     // 536,870,912. At 64 bytes, 8,388,608 elements would fill the
                                     // budget exactly, so a much smaller count wouldn't do.
                                     for (int i = 0; i < 9'000'000; ++i) {
                                         elements += "<a/>";
                                     }
                                     // The few elements of mapOf itself add to the sum, so the row
                                     // gives only the leading digits.
                                     return mapOf(elements);
                                 }(),
                                 {},
                                 "test.tmx",
                                 "its XML tree needs 576000"},
                             BadCase{
                                 "TilesetReferencesItself",
                                 R"(<map width="1" height="1" tilewidth="8" tileheight="8"><tileset firstgid="1" source="self.tsx"/></map>)",
                                 {{"self.tsx", SelfTsx}},
                                 "self.tsx",
                                 "tileset refers to itself"},
                             BadCase{
                                 "TilesetsLoop",
                                 R"(<map width="1" height="1" tilewidth="8" tileheight="8"><tileset firstgid="1" source="a.tsx"/></map>)",
                                 {{"a.tsx", R"(<tileset source="b.tsx"/>)"},
                                  {"b.tsx", R"(<tileset source="a.tsx"/>)"}},
                                 "a.tsx",
                                 "a.tsx → "},
                             BadCase{"BadNumber",
                                     swapped(mapOf(""), R"(width="2")", R"(width="abc")"),
                                     {},
                                     "test.tmx",
                                     "attribute width=\"abc\" of <map> is not a number"},
                             BadCase{
                                 "NoMapElement", "<tileset/>", {}, "test.tmx", "no <map> element"},
                             BadCase{
                                 "TemplatesLoop",
                                 mapOf(
                                     R"(<objectgroup name="o"><object template="a.tx"/></objectgroup>)"),
                                 {{"a.tx", R"(<template><object template="b.tx"/></template>)"},
                                  {"b.tx", R"(<template><object template="a.tx"/></template>)"}},
                                 "a.tx",
                                 "template refers to itself: "},
                             BadCase{
                                 "TemplateOfNoObject",
                                 mapOf(
                                     R"(<objectgroup name="o"><object template="a.tx"/></objectgroup>)"),
                                 {{"a.tx", R"(<template/>)"}},
                                 "a.tx",
                                 "the template has no object"},
                             BadCase{
                                 "TemplateTilesetNotTheMaps",
                                 mapOf(
                                     R"(<objectgroup name="o"><object template="a.tx"/></objectgroup>)"),
                                 {{"a.tx",
                                   R"(<template><tileset firstgid="1" source="props.tsx"/><object gid="1"/></template>)"}},
                                 "a.tx",
                                 "props.tsx\" is not one of the map's"},
                             BadCase{
                                 "BadPoints",
                                 mapOf(
                                     R"(<objectgroup name="o"><object><polygon points="0,0 1"/></object></objectgroup>)"),
                                 {},
                                 "test.tmx",
                                 "are not pairs"}),
                         test::caseName<BadCase>);

// The same rows in JSON: a map's format is told by its text, so these load as test.tmx too.
const std::string JsonHeader =
    R"({"type": "map", "width": 2, "height": 2, "tilewidth": 32, "tileheight": 32,
        "tilesets": [{"firstgid": 1, "name": "squares", "tilewidth": 32, "tileheight": 32,
                      "spacing": 1, "margin": 2, "image": "squares.png"}])";

// JsonHeader is left without its closing brace, so that rows can add members to the map; this adds
// the layers and closes it. A row that appends to JsonHeader directly has to bring the brace
// itself.
std::string jsonMapOf(const std::string& layers) {
    return JsonHeader + R"(, "layers": [)" + layers + "]}";
}

INSTANTIATE_TEST_SUITE_P(
    Json, TiledMapRefuses,
    testing::Values(
        BadCase{"BadJson",
                "{\n \"width\": 2,\n \"height\" 2}",
                {},
                "test.tmx",
                "bad JSON at line 3, column 11"},
        BadCase{"BadUtf8", "{\"name\": \"\xff\"}", {}, "test.tmx", "bad JSON at line 1"},
        BadCase{"NotAnObject", "[1, 2]", {}, "test.tmx", "the map is an array, not an object"},
        BadCase{"LayersNotAnArray",
                JsonHeader + R"(, "layers": 5})",
                {},
                "test.tmx",
                "\"layers\" of the map is a value, not an array"},
        BadCase{"NameAnArray",
                JsonHeader + R"(, "name": [1]})",
                {},
                "test.tmx",
                "\"name\" of the map is an array, not a value"},
        BadCase{"NumberAsText",
                swapped(jsonMapOf(""), R"("width": 2)", R"("width": "two")"),
                {},
                "test.tmx",
                "\"width\": \"two\" of map is not a number"},
        BadCase{"FloatForAnInteger",
                swapped(jsonMapOf(""), R"("width": 2)", R"("width": 2.5)"),
                {},
                "test.tmx",
                "\"width\": \"2.5\" of map is not a number"},
        BadCase{"UnknownLayerType",
                jsonMapOf(R"({"type": "sky", "name": "s"})"),
                {},
                "test.tmx",
                "unknown layer type \"sky\" of layer \"s\""},
        BadCase{"ImageLayerPictureMissing",
                jsonMapOf(R"({"type": "imagelayer", "name": "sky", "image": "absent.png"})"),
                {},
                "test.tmx",
                "layer \"sky\": its picture"},
        BadCase{"ImageLayerRepeatOfText",
                jsonMapOf(R"({"type": "imagelayer", "name": "sky", "repeatx": "yes"})"),
                {},
                "test.tmx",
                "\"repeatx\": \"yes\" of imagelayer \"sky\" is not 0 or 1"},
        BadCase{"UnknownFillMode",
                swapped(jsonMapOf(""), R"("margin": 2)", R"("margin": 2, "fillmode": "crop")"),
                {},
                "test.tmx",
                "unknown fill mode \"crop\""},
        BadCase{"DataOfText",
                jsonMapOf(R"({"type": "tilelayer", "name": "l", "data": [1, "x", 1, 1]})"),
                {},
                "test.tmx",
                "\"data\" of layer \"l\" holds \"x\", not a whole number"},
        BadCase{"DataOfAnObject",
                jsonMapOf(R"({"type": "tilelayer", "name": "l", "data": {}})"),
                {},
                "test.tmx",
                "\"data\" of layer \"l\" is an object, not a string or an array"},
        BadCase{"ShortData",
                jsonMapOf(R"({"type": "tilelayer", "name": "l", "data": [1, 1]})"),
                {},
                "test.tmx",
                "its data holds 2 cells where its size needs 4"},
        BadCase{"GidBeyondTilesets",
                jsonMapOf(R"({"type": "tilelayer", "name": "l", "data": [1, 1, 1, 99]})"),
                {},
                "test.tmx",
                "gid 99 at cell (1, 1) of layer \"l\" is beyond every tileset"},
        BadCase{"PropertyOfAnArray",
                JsonHeader + R"(, "properties": [{"name": "p", "type": "int", "value": []}]})",
                {},
                "test.tmx",
                "\"value\" of property \"p\" of the map is an array, not a value or an object"},
        BadCase{"MissingTileset",
                R"({"width": 1, "height": 1, "tilewidth": 8, "tileheight": 8,
                    "tilesets": [{"firstgid": 1, "source": "absent.tsj"}]})",
                {},
                "absent.tsj",
                "no such file"},
        BadCase{"BadTileset",
                R"({"width": 1, "height": 1, "tilewidth": 8, "tileheight": 8,
                    "tilesets": [{"firstgid": 1, "source": "bad.tsj"}]})",
                {{"bad.tsj", R"({"name": "bad", "tileoffset": [1, 2]})"}},
                "bad.tsj",
                "\"tileoffset\" of the tileset is an array, not an object"},
        BadCase{"TreeOverTheBudget",
                JsonHeader + R"(, "name": ")" + std::string(4'000'000, ':') + "\"}",
                {},
                "test.tmx",
                "its JSON tree needs 64400"}),
    test::caseName<BadCase>);

// The attributes decide the whole shape of the grid; the size of the map and of its tiles is the
// same for all rows.
struct PickCase {
    const char* name;
    std::string attributes; // of the map
};

class TiledMapPicking : public testing::TestWithParam<PickCase> {};

// Points just inside each corner of every cell's diamond (or square) find that cell.
TEST_P(TiledMapPicking, FindsTheCellWhoseShapeHoldsThePoint) {
    // These four numbers are repeated in the text of the map below and have to match it.
    const int width = 5, height = 4;
    const double tw = 64, th = 32;
    // No tilesets or layers: finding a cell takes only the measures in the header.
    const TiledMap map = fromText("<map " + GetParam().attributes +
                                  R"( width="5" height="4" tilewidth="64" tileheight="32"/>)");
    // Taken from the row's text, so the word "even" may appear in it only as the stagger index.
    const bool even = GetParam().attributes.find("even") != std::string::npos;
    // Tells whether a row or column is moved by half a tile: the odd ones with index "odd", the
    // even ones with "even". It needs a line of 0 or more, because in C++ −1 % 2 is −1 and not 1.
    const auto shifted = [&](int line) { return (line % 2 == 1) != even; };
    // Goes one cell past the map on each side: cellAt gives the cell of the endless grid and
    // doesn't clamp it to the map.
    for (int cy = -1; cy <= height; ++cy) {
        for (int cx = -1; cx <= width; ++cx) {
            glm::dvec2 centre;
            // Half a tile each way, which takes a unit direction to a corner of the diamond.
            const glm::dvec2 reach(tw / 2, th / 2); // from the centre to the corners
            // Staggered lines of diamonds are hexagons whose sides have no length.
            const double hexSide = map.hexSideLength();
            // True when the rows are shifted sideways, false when the columns are shifted down.
            const bool alongY = map.staggerAxis() == TiledMap::StaggerAxis::Y;
            switch (map.orientation()) {
            case TiledMap::Orientation::Orthogonal:
                // The test works out each centre by its own formula, with y growing downwards.
                centre = {cx * tw + tw / 2, cy * th + th / 2};
                break;
            case TiledMap::Orientation::Isometric:
                // The term with the height moves the map right until its leftmost cell, (0, 3),
                // touches x = 0: its centre is at −96 + 128 = 32, half a tile in.
                centre = {(cx - cy) * tw / 2 + height * tw / 2, (cx + cy) * th / 2 + th / 2};
                break;
            case TiledMap::Orientation::Staggered:
            case TiledMap::Orientation::Hexagonal:
                // Adding 2 keeps the parity and makes row −1 a valid argument. Rows step by the
                // slant and the side: with a side of 16 that is (32 − 16) / 2 + 16 = 24, and with
                // none it is 16, half a tile. Cell (1, 1) of HexagonalYOdd thus has its centre at
                // (64 + 32 + 32, 24 + 16) = (128, 40).
                centre = alongY ? glm::dvec2(cx * tw + tw / 2 + (shifted(cy + 2) ? tw / 2 : 0),
                                             cy * ((th - hexSide) / 2 + hexSide) + th / 2)
                                : glm::dvec2(cx * ((tw - hexSide) / 2 + hexSide) + tw / 2,
                                             cy * th + th / 2 + (shifted(cx + 2) ? th / 2 : 0));
                break;
            }
            // Only orthogonal cells fill their whole box; the others touch it at the middle of its
            // sides or along part of them.
            const bool square = map.orientation() == TiledMap::Orientation::Orthogonal;
            // The centre is the first of the points, followed by those near the outline.
            std::vector<glm::dvec2> points{centre};
            for (const glm::dvec2 side :
                 {glm::dvec2(1, 0), glm::dvec2(-1, 0), glm::dvec2(0, 1), glm::dvec2(0, -1)}) {
                // Along the diamond's axes to 0.95 of the way to each corner; squares at their
                // corners.
                const glm::dvec2 corner =
                    square ? glm::dvec2(side.x + side.y, side.y - side.x) : side;
                // For squares the four directions turn into the diagonals, such as (1, 0) into (1,
                // −1), which reach all four corners. Staying at 0.95 keeps the point off the
                // border, where two cells meet and either could be the answer.
                points.push_back(centre + 0.95 * corner * reach);
            }
            // A hexagon's corners at the ends of its sides.
            for (const double sign : {-1.0, 1.0}) {
                // Two sides with two ends each, four corners in all; the other two corners of the
                // hexagon lie on the axes and are covered above.
                for (const double end : {-1.0, 1.0}) {
                    // With rows shifted, the flat sides are the left and right ones: a side of 16
                    // puts the corners at (±32, ±8), and they are tested at (±30.4, ±7.6).
                    const glm::dvec2 corner = alongY ? glm::dvec2(sign * tw / 2, end * hexSide / 2)
                                                     : glm::dvec2(end * hexSide / 2, sign * th / 2);
                    // Without a side these corners fall onto the axis points that are already in
                    // the list.
                    if (hexSide > 0) {
                        points.push_back(centre + 0.95 * corner);
                    }
                }
            }
            for (const glm::dvec2 point : points) {
                // cellAt takes y growing upwards, whereas the centres above grow downwards, so the
                // sign is turned here.
                EXPECT_EQ(map.cellAt({point.x, -point.y}), glm::ivec2(cx, cy))
                    << "at " << point.x << ", " << point.y;
            }
        }
    }
}

// Both axes with both indices, for diamonds and for hexagons. The sides differ from row to row, 16
// and 8 of a tile height of 32, then 32 and 20 of a tile width of 64, so a formula that is right
// for one length only would show.
INSTANTIATE_TEST_SUITE_P(
    Orientations, TiledMapPicking,
    testing::Values(
        PickCase{"Orthogonal", R"(orientation="orthogonal")"},
        PickCase{"Isometric", R"(orientation="isometric")"},
        PickCase{"StaggeredYOdd", R"(orientation="staggered" staggeraxis="y" staggerindex="odd")"},
        PickCase{"StaggeredYEven",
                 R"(orientation="staggered" staggeraxis="y" staggerindex="even")"},
        PickCase{"StaggeredXOdd", R"(orientation="staggered" staggeraxis="x" staggerindex="odd")"},
        PickCase{"StaggeredXEven",
                 R"(orientation="staggered" staggeraxis="x" staggerindex="even")"},
        PickCase{
            "HexagonalYOdd",
            R"(orientation="hexagonal" staggeraxis="y" staggerindex="odd" hexsidelength="16")"},
        PickCase{
            "HexagonalYEven",
            R"(orientation="hexagonal" staggeraxis="y" staggerindex="even" hexsidelength="8")"},
        PickCase{
            "HexagonalXOdd",
            R"(orientation="hexagonal" staggeraxis="x" staggerindex="odd" hexsidelength="32")"},
        PickCase{
            "HexagonalXEven",
            R"(orientation="hexagonal" staggeraxis="x" staggerindex="even" hexsidelength="20")"}),
    test::caseName<PickCase>);

// Without a reader the map is looked for on disk. The message is compared in full, and it has the
// form that documents() uses for a file it doesn't know.
TEST(TiledMap, RefusesAMissingFileFromDisk) {
    TiledMap map;
    try {
        map.load(Maps / "absent.tmx");
        FAIL() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), (Maps / "absent.tmx").string() + ": no such file");
    }
    // A map that never held anything stays empty after the failed load.
    EXPECT_TRUE(map.layers().empty());
}

// Four layers of 4096 × 4096 cells hold the 2^26 a map may; one cell more is refused, before
// that layer is read.
TEST(TiledMapLimits, AMapHoldsItsCellLimitAndNoMore) {
    // One layer is 64 MiB of zeros, which zlib shrinks to a small fraction, so the text with four
    // layers stays short.
    const std::string zeros = base64Of(zlibOf(std::string(std::size_t{4096} * 4096 * 4, '\0')));
    std::string layers;
    for (int k = 0; k < 4; ++k) {
        // All four layers share the name and the data; only the number of their cells matters
        // here.
        layers +=
            R"(<layer name="l" width="4096" height="4096"><data encoding="base64" compression="zlib">)" +
            zeros + "</data></layer>";
    }
    const std::string header = R"(<map width="4096" height="4096" tilewidth="32" tileheight="32">)";
    std::size_t held = 0;
    // 4 · 16,777,216 = 67,108,864 cells, exactly the limit, and this has to load. An exception
    // here would fail the test.
    const TiledMap full = fromText(header + layers + "</map>");
    for (const TiledMap::Layer& layer : full.layers()) {
        held += layer.cells.size();
    }
    // Counts the cells that are really held, so that a layer cut short or left out would be
    // noticed.
    EXPECT_EQ(held, TiledMap::MaxMapCells);
    // A single cell, the smallest step over the limit.
    const std::string more =
        R"(<layer name="one" width="1" height="1"><data encoding="csv">0</data></layer>)";
    // When the map loads, refusal gives "", find gives npos and the check fails.
    EXPECT_NE(refusal([&] {
                  fromText(header + layers + more + "</map>");
              }).find("the layers hold more than the 67108864 cells a map may hold"),
              std::string::npos);
}

// The map names t1.tsx, each file names the next, and the last one holds the real tileset. Sixteen
// files are the longest chain that loads, and seventeen the shortest that is refused.
TEST(TiledMapLimits, ATilesetChainOfSixteenFilesIsFollowedAndNoLonger) {
    const std::string tmx =
        R"(<map width="1" height="1" tilewidth="32" tileheight="32"><tileset firstgid="1" source="t1.tsx"/></map>)";
    for (const int length : {16, 17}) {
        std::map<std::string, std::string> texts;
        // Writes all files but the last, each with nothing but a reference to its successor.
        for (int k = 1; k < length; ++k) {
            texts["t" + std::to_string(k) + ".tsx"] =
                R"(<tileset source="t)" + std::to_string(k + 1) + R"(.tsx"/>)";
        }
        // The end of the chain is a complete tileset, so with 17 files the length is the only
        // thing wrong.
        texts["t" + std::to_string(length) + ".tsx"] =
            R"(<tileset name="squares" tilewidth="32" tileheight="32" spacing="1" margin="2"><image source="squares.png"/></tileset>)";
        if (length == 16) {
            // `source` is the file in which the tileset was found at the end of the chain, not the
            // one the map names.
            EXPECT_EQ(fromText(tmx, texts).tilesets().at(0).source, Maps / "t16.tsx");
        } else {
            // The blame falls on t16.tsx, the last file allowed, because it is the one that asks
            // for a seventeenth.
            const std::string message = refusal([&] { fromText(tmx, texts); });
            // Only the start is compared, as more text may follow.
            EXPECT_EQ(message.rfind((Maps / "t16.tsx").string() +
                                        ": a chain of tileset files longer than 16",
                                    0),
                      0u)
                << message;
        }
    }
}

// A map file larger than a third of the budget is refused from its size, before it is read.
TEST(TiledMapLimits, AFileLargerThanTheBudgetAllowsIsNotRead) {
    // The process id keeps test programs that run side by side from using the same folder.
    const fs::path folder =
        fs::path(testing::TempDir()) / ("kelo-budget-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "large.tmx";
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // disk before its size is changed.
    std::ofstream(file) << "<map";
    // 536,870,912 / 3 is 178,956,970 in whole numbers. One more byte, times 3, gives 536,870,913,
    // a single byte over the budget, so this is the smallest file that is refused.
    fs::resize_file(file, TiledMap::MaxLoadBytes / 3 + 1); // sparse: nothing is written
    // What the file holds isn't a valid map, so a loader that read it first would answer with a
    // complaint about its XML.
    const std::string message = refusal([&] { TiledMap map(file); });
    // Cleared away before the check, so a wrong message doesn't leave the large file behind.
    fs::remove_all(folder);
    // The exact text, in which the need is the size times 3 and the amount left is still the whole
    // budget, as nothing has been loaded before.
    EXPECT_EQ(message,
              file.string() + ": the file needs " +
                  std::to_string((TiledMap::MaxLoadBytes / 3 + 1) * 3) +
                  " bytes, more than the 536870912 left of the 536870912 a map may decode");
}

// `pixels` is the size of the whole map as drawn, width first.
struct GridSize {
    const char* name;
    std::string attributes; // of the map
    int width, height;      // in cells of 64 × 32
    glm::dvec2 pixels;
};

class TiledMapGridSize : public testing::TestWithParam<GridSize> {};

// Of the rows below, Isometric gives (5 + 4) · 32 = 288 by (5 + 4) · 16 = 144. StaggeredYTwoRows
// gives 5 · 64 + 32 = 352, the 32 for the shifted row, by 16 + 32 = 48; with one row nothing is
// shifted and it stays at 320 by 32.
TEST_P(TiledMapGridSize, IsTheEditors) {
    const GridSize& row = GetParam();
    // The size comes from the header alone, so the map needs neither tilesets nor layers.
    const TiledMap map = fromText(
        "<map " + row.attributes + " width=\"" + std::to_string(row.width) + "\" height=\"" +
        std::to_string(row.height) + R"(" tilewidth="64" tileheight="32"/>)");
    EXPECT_EQ(map.pixelSize(), row.pixels);
}

// Staggered maps add half a tile across the staggered axis only when some line is shifted.
INSTANTIATE_TEST_SUITE_P(
    Orientations, TiledMapGridSize,
    testing::Values(
        GridSize{"Orthogonal", R"(orientation="orthogonal")", 5, 4, {320, 128}},
        GridSize{"Isometric", R"(orientation="isometric")", 5, 4, {288, 144}},
        GridSize{"StaggeredYOneRow", R"(orientation="staggered" staggeraxis="y")", 5, 1, {320, 32}},
        GridSize{
            "StaggeredYTwoRows", R"(orientation="staggered" staggeraxis="y")", 5, 2, {352, 48}},
        GridSize{
            "StaggeredXOneColumn", R"(orientation="staggered" staggeraxis="x")", 1, 4, {64, 128}},
        GridSize{
            "StaggeredXTwoColumns", R"(orientation="staggered" staggeraxis="x")", 2, 4, {96, 144}},
        // Rows step by the slant and the side, (32 − 16) / 2 + 16 = 24; lines across them by
        // half a tile; the last row adds its lower slant, 8.
        GridSize{"HexagonalY",
                 R"(orientation="hexagonal" staggeraxis="y" hexsidelength="16")",
                 5,
                 4,
                 {352, 104}},
        GridSize{"HexagonalYOneRow",
                 R"(orientation="hexagonal" staggeraxis="y" hexsidelength="16")",
                 5,
                 1,
                 {320, 32}},
        // Columns step by (64 − 32) / 2 + 32 = 48, and add their right slant, 16.
        GridSize{"HexagonalX",
                 R"(orientation="hexagonal" staggeraxis="x" hexsidelength="32")",
                 5,
                 4,
                 {256, 144}}),
    test::caseName<GridSize>);

// A folder of documents and pictures held in memory, as a pak file gives them, counting the
// times each is asked for.
struct Pak {
    // Found by the whole path, exactly as the loader asks for it, so a key has to be written
    // without "." or ".." steps.
    std::map<fs::path, std::string> files;
    std::map<fs::path, int> asked;

    // The function keeps a pointer to this Pak and counts in it, so the Pak has to outlive the
    // reader and stay where it is. Copies of the reader share the same counts.
    TiledMap::Reader reader() {
        return [this](const fs::path& path) {
            // Counted before the lookup, so `asked` also holds the paths that weren't found.
            ++asked[path];
            const auto found = files.find(path);
            if (found == files.end()) {
                // A std::runtime_error, so that refusal() can catch it if it comes out of the
                // load.
                throw std::runtime_error(path.string() + ": not in the pak");
            }
            return found->second;
        };
    }
};

// Seventeen tiles in two tilesets refer to the same picture. It should be asked for once, and each
// tileset should keep a single copy of it however many of its tiles show it.
TEST(TiledMapFiles, PicturesComeFromTheReaderAndEachIsDecodedOnce) {
    Pak pak;
    std::ifstream in(Maps / "prop-0.png", std::ios::binary);
    // The tiles say ../art/prop.png from inside pak/levels; the loader has to resolve that to this
    // key.
    pak.files["pak/art/prop.png"] = {std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    std::string tiles;
    // Sixteen tiles with the same picture make the first tileset, a collection.
    for (int id = 0; id < 16; ++id) {
        tiles +=
            "<tile id=\"" + std::to_string(id) + R"("><image source="../art/prop.png"/></tile>)";
    }
    // The second tileset starts at gid 100, leaving a gap after the first, which ends at 16.
    pak.files["pak/levels/one.tmx"] = R"(<map width="1" height="1" tilewidth="32" tileheight="48">
        <tileset firstgid="1" name="many" tilewidth="32" tileheight="48">)" +
                                      tiles + R"(</tileset>
        <tileset firstgid="100" source="other.tsx"/></map>)";
    pak.files["pak/levels/other.tsx"] =
        R"(<tileset name="other" tilewidth="32" tileheight="48"><tile id="0"><image source="../art/prop.png"/></tile></tileset>)";
    TiledMap map;
    // The first reader gives the texts, the second the pictures, and "pak" is the root folder. It
    // has to be the folder above levels, since the pictures lie in art beside it.
    map.load("pak/levels/one.tmx", {pak.reader(), pak.reader(), "pak"});

    // Both tilesets count here, the one in the map and the one in its own file. A picture that was
    // never asked for makes `at` throw.
    EXPECT_EQ(pak.asked.at("pak/art/prop.png"), 1);
    const TiledMap::Tileset& many = map.tilesets().at(0);
    // One picture for sixteen tiles; the assertion protects the lookups of the first picture
    // below.
    ASSERT_EQ(many.pictures.size(), 1u);
    EXPECT_EQ(many.picturePaths.at(0), fs::path("pak/art/prop.png"));
    EXPECT_EQ(many.pictures.at(0).width(), 32u);
    EXPECT_EQ(many.pictures.at(0).height(), 48u);
    for (std::uint32_t id = 0; id < 16; ++id) {
        // Compares addresses, not pixels: each tile has to point at the one picture that is
        // stored.
        EXPECT_EQ(many.picture(id).first, &many.pictures.at(0));
    }
    const TiledMap::Tileset& other = map.tilesets().at(1);
    // The second tileset has its own picture, though the file was read just once for both.
    ASSERT_EQ(other.pictures.size(), 1u);
    // 32 · 48 pixels of four bytes, compared by value because the two are separate buffers.
    EXPECT_EQ(std::vector<unsigned char>(other.pictures.at(0).data_ptr(),
                                         other.pictures.at(0).data_ptr() + 32 * 48 * 4),
              std::vector<unsigned char>(many.pictures.at(0).data_ptr(),
                                         many.pictures.at(0).data_ptr() + 32 * 48 * 4));
}

// The folder the tests make their files in, removed at the end.
struct Folder {
    // Initialised before the constructor's body runs, which needs it. The process id keeps
    // parallel test programs apart.
    fs::path path = fs::path(testing::TempDir()) / ("kelo-root-" + std::to_string(::getpid()));
    // Makes the folders above as well. `maps` is going to be the root folder, so what lies
    // directly in `path` is outside of it.
    Folder() { fs::create_directories(path / "maps" / "art"); }
    // Runs however the test ends, also when an assertion returns early or an exception passes
    // through.
    ~Folder() { fs::remove_all(path); }
    // A copy would remove the folder in its destructor while the first object is still using it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The name is relative to the folder, and the folder it lies in has to exist already. The
    // stream is closed when the statement ends, so the text can be read straight after.
    void write(const fs::path& name, const std::string& text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

// For a refusal, `message` is just what stands between the file name and the words about the root
// folder; the test adds the rest.
struct RootCase {
    const char* name;
    std::string tmx;     // maps/test.tmx
    const char* message; // the refusal's, after the file; empty when it loads
};

// Each row is loaded twice, from the disk and then from a Pak with the same files.
class TiledMapRoot : public testing::TestWithParam<RootCase> {};

// On disk and from a reader alike, a file named past the root folder is refused, naming what
// named it; one inside loads.
TEST_P(TiledMapRoot, RefusesEveryReferenceOutsideIt) {
    const RootCase& row = GetParam();
    const Folder folder;
    fs::copy_file(Maps / "squares.png", folder.path / "maps" / "art" / "squares.png");
    // A real picture, so that a loader which did follow a reference out of the root would succeed
    // and fail the test.
    fs::copy_file(Maps / "squares.png", folder.path / "outside.png");
    // The link itself lies inside the root while its target doesn't; its path alone doesn't show
    // that.
    fs::create_symlink(folder.path / "outside.png", folder.path / "maps" / "art" / "link.png");
    folder.write("maps/test.tmx", row.tmx);
    // An inner file for the rows to refer to. Its picture is named relative to maps, the folder
    // the tileset lies in.
    folder.write(
        "maps/inside.tsx",
        R"(<tileset name="inside" tilewidth="32" tileheight="32"><image source="art/squares.png"/></tileset>)");
    const fs::path root = folder.path / "maps";
    const fs::path map = root / "test.tmx";

    // Empty readers mean the disk. The third value is the root folder.
    std::string onDisk = refusal([&] { TiledMap(map, {{}, {}, root}); });
    Pak pak;
    // Takes in everything under the folder, with outside.png, so that the Pak could hand that file
    // over if it were asked to.
    for (const auto& entry : fs::recursive_directory_iterator(folder.path)) {
        // This follows links, so link.png gets an entry too, with the bytes of the picture it
        // leads to. Folders are passed over.
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            // The key is the full path, which is what the loader asks for, as the map's own path
            // is full too.
            pak.files[entry.path()] = {std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
        }
    }
    const std::string fromReader = refusal([&] {
        TiledMap(map, {pak.reader(), pak.reader(), root});
    });
    // No message in the row means that the map has to load both ways.
    if (*row.message == '\0') {
        EXPECT_EQ(onDisk, "");
        EXPECT_EQ(fromReader, "");
    } else {
        // Compared in full, and the reference is quoted as the file writes it, not as the path it
        // resolves to.
        EXPECT_EQ(onDisk, map.string() + ": " + row.message + " is outside the root folder \"" +
                              root.string() + "\"");
        if (std::string(row.name) != "Link") { // a reader's files have no links to follow
            EXPECT_EQ(fromReader, onDisk);
        }
    }
    // Being refused isn't enough: the reader mustn't have been asked for the outer file at all,
    // not even before the refusal.
    EXPECT_TRUE(pak.asked.empty() || !pak.asked.contains(folder.path / "outside.png"));
}

// A map of one cell around the given tileset, without layers, as only the references matter.
std::string rootMap(const std::string& tileset) {
    return R"(<map width="1" height="1" tilewidth="32" tileheight="32">)" + tileset + "</map>";
}

// Inside goes through art and back, ./art/../inside.tsx, and still ends within maps, so ".." by
// itself is no reason to refuse. Tileset goes back once more than it went in and leaves the root.
// The others leave it by a plain "..", by an absolute path and by the link. Refusals of pictures
// name the tileset as well.
INSTANTIATE_TEST_SUITE_P(
    References, TiledMapRoot,
    testing::Values(
        RootCase{"Inside", rootMap(R"(<tileset firstgid="1" source="./art/../inside.tsx"/>)"), ""},
        RootCase{
            "PictureInside",
            rootMap(
                R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32"><image source="art/squares.png"/></tileset>)"),
            ""},
        RootCase{"Passwords",
                 rootMap(R"(<tileset firstgid="1" source="../../../../../../../../etc/passwd"/>)"),
                 "tileset file \"../../../../../../../../etc/passwd\""},
        RootCase{"Tileset", rootMap(R"(<tileset firstgid="1" source="art/../../inside.tsx"/>)"),
                 "tileset file \"art/../../inside.tsx\""},
        RootCase{
            "Picture",
            rootMap(
                R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32"><image source="../outside.png"/></tileset>)"),
            "tileset \"t\": its picture \"../outside.png\""},
        RootCase{
            "AbsolutePicture",
            rootMap(
                R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32"><image source="/etc/passwd"/></tileset>)"),
            "tileset \"t\": its picture \"/etc/passwd\""},
        RootCase{
            "Link",
            rootMap(
                R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32"><image source="art/link.png"/></tileset>)"),
            "tileset \"t\": its picture \"art/link.png\""}),
    test::caseName<RootCase>);

// The root applies to the map file itself, not just to what it refers to.
TEST(TiledMapFiles, AMapOutsideTheRootFolderIsRefused) {
    // Maps / "art" is a folder below the map's own, so the map lies outside of it. The check goes
    // by the path, and the message speaks of the map instead of a reference.
    EXPECT_EQ(refusal([] {
                  TiledMap(Maps / "isometric.tmx", {{}, {}, Maps / "art"});
              }),
              (Maps / "isometric.tmx").string() + ": the map is outside the root folder \"" +
                  (Maps / "art").string() + "\"");
    // With the folder above as root, the same map and its tilesets load.
    EXPECT_EQ(refusal([] { TiledMap(Maps / "isometric.tmx", {{}, {}, Maps.parent_path()}); }), "");
}

} // namespace
} // namespace kelo
