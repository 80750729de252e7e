/*
 * Turns a map file, with the tilesets, templates, pictures and project file it names, into a
 * TiledMap. read() sets the order the rest depends on: project types, header, tilesets sorted by
 * first gid, then properties and layers, whose gids are checked against those tilesets. JSON
 * documents are translated into the same tree as XML, so one set of functions reads the map from
 * either format. Two totals run over the whole load: take() sums bytes and count() sums cells.
 * Problems found on the way go through fail(), which leaves a half-filled map for the caller to
 * drop.
 */
#include <kelo/map/TiledMapReader.hpp>

#include <kelo/map/TiledAttributes.hpp>
#include <kelo/map/json_document.hpp>
#include <kelo/map/layer_data.hpp>
#include <kelo/map/load_error.hpp>
#include <kelo/texture/PictureDecoder.hpp>

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>

namespace kelo {

namespace {

namespace fs = std::filesystem;
using load_error::fail;
using load_error::inQuotes;
using Colour = TiledMap::Colour;
using Layer = TiledMap::Layer;
using ObjectRef = TiledMap::ObjectRef;
using Object = TiledMap::Object;
using Properties = TiledMap::Properties;
using ClassValue = TiledMap::ClassValue;
using Tile = TiledMap::Tile;
using Tileset = TiledMap::Tileset;

constexpr int MaxTileSize = 16384; // no picture is larger
// Groups are read by recursion, so this also bounds the stack; depths 0 to 64 pass.
constexpr int MaxGroupDepth = 64;
// Templates that build on other templates are held to the same length.
constexpr std::size_t MaxTilesetChain = 16;
constexpr int MaxClassDepth = 32; // a class holding itself ends here
// Past it a layer leaves any view at the first step.
constexpr double MaxParallax = 1e6;
constexpr std::uint32_t FlipMask = TiledMap::FlipMask;
// 0x0fffffff, the 28 bits that remain once the four flip bits are taken away.
constexpr std::uint32_t MaxGid = ~FlipMask;
// An animation frame's milliseconds: the GPU counts them in single precision, exact up to here.
constexpr std::uint32_t MaxFrameTime = 1u << 24;
constexpr std::int64_t MaxPixels = TiledMap::MaxPixels;
constexpr std::size_t MaxLayerCells = TiledMap::MaxLayerCells;
constexpr std::size_t MaxMapCells = TiledMap::MaxMapCells;

// parse_ws_pcdata_single keeps text made of blanks alone when it is an element's only child, so
// that a string property or a text object of spaces is not read as empty. load_buffer() parses a
// copy of the text, which is why the returned tree outlives the caller's string.
pugi::xml_document parse(const std::string& text, const fs::path& file) {
    pugi::xml_document document;
    const pugi::xml_parse_result result = document.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!result) {
        // Raised to 0 before the cast, since a negative offset would turn into a huge position in
        // the text.
        const auto offset = static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0));
        fail(file, "malformed XML at " + load_error::position(text, offset) + ": " +
                       result.description());
    }
    return document;
}

// Multiplies colours channel by channel as fractions of 255, and the 127 rounds to the nearest.
// 255 leaves the other value as it is and 0 gives 0; 200 with 100 gives (20000 + 127) / 255 = 78.
TiledMap::Colour multiply(TiledMap::Colour a, TiledMap::Colour b) {
    const auto product = [](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>((unsigned{x} * y + 127) / 255);
    };
    return {product(a.red, b.red), product(a.green, b.green), product(a.blue, b.blue),
            product(a.alpha, b.alpha)};
}

// Runs a codec of layer data, whose messages name the layer but not the file.
template <typename Decode>
void codec(const fs::path& file, Decode decode) {
    // Catches std::runtime_error alone, so a failed allocation still passes through as what it is.
    try {
        decode();
    } catch (const std::runtime_error& error) {
        fail(file, error.what());
    }
}

} // namespace

// The count of bytes starts at taken, so that the limit covers what the caller has spent before.
// It must not be above MaxLoadBytes, because take() subtracts it from that limit.
TiledMapReader::TiledMapReader(TiledMap& map, const TiledMap::Files& files, std::size_t taken)
    : m_map(map), m_files(files), m_taken(taken) {}

// Gives the JSON tree itself, without the translation that document() makes, but under the same
// root check and the same byte budget.
nlohmann::json TiledMapReader::json(const fs::path& path) {
    // Without a reader the path names a real file, whose links have to be followed; with one it is
    // only a name, and is compared as written.
    within(path, path, "the file", !m_files.texts);
    const std::string text = readWhole(m_files.texts, path, 1);
    take(json_document::treeBytes(text), path, "its JSON tree");
    return json_document::parse(text, path);
}

// Whichever format the file has, the caller gets one kind of tree. The root name serves the JSON
// translation only; an XML text is parsed whatever its root is, so each caller has to look for the
// element it needs and report when it is absent.
pugi::xml_document TiledMapReader::document(const fs::path& path, const char* root) {
    // The text, the parser's copy of it and the names and values copied out of the tree; then
    // the tree: a node for each '<' at most and an attribute for each '=', at the parser's
    // sizes on a 64-bit machine.
    const std::string text = readWhole(m_files.texts, path, 3);
    // The text decides the format, not the file's extension, so a JSON map may name an XML tileset
    // and the other way round.
    if (json_document::isJson(text)) {
        take(json_document::treeBytes(text), path, "its JSON tree");
        pugi::xml_document document;
        json_document::translate(text, path, root, document);
        return document;
    }
    const auto count = [&](char c) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
    };
    // Charged before the parser allocates anything. A lone <tile gid="7"/> counts one '<' and one
    // '=', so 64 + 40 = 104 bytes; brackets and equals signs inside text only make the estimate
    // higher.
    take(64 * count('<') + 40 * count('='), path, "its XML tree");
    return parse(text, path);
}

// Returns the file's bytes and charges them times over, for the copies the caller is going to
// make. With a reader the charge can only follow the call, as the size is not known earlier; from
// the file system it comes before the buffer is allocated.
std::string TiledMapReader::readWhole(const TiledMap::Reader& read, const fs::path& path,
                                      std::size_t times) {
    if (read) {
        std::string bytes = read(path);
        take(times * bytes.size(), path, "the file");
        return bytes;
    }
    std::error_code error;
    if (!fs::exists(path, error)) {
        fail(path, "no such file");
    }
    // A directory or a device has no size to rely on for the buffer below, so it is refused here.
    if (!fs::is_regular_file(path, error)) {
        fail(path, "not a regular file");
    }
    const std::uintmax_t size = fs::file_size(path, error);
    // Checked before the multiplication and the cast below: with at most 2^29 bytes, even three
    // times the size stays under 2^32 and fits a 32-bit size_t.
    if (error || size > TiledMap::MaxLoadBytes) {
        fail(path, "cannot be read, or larger than the " + std::to_string(TiledMap::MaxLoadBytes) +
                       " bytes a map may decode");
    }
    take(times * static_cast<std::size_t>(size), path, "the file");
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file that has shrunk since its size was taken gives a short read, which fails here instead
    // of leaving zero bytes at the end.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) {
        fail(path, "cannot be read");
    }
    return bytes;
}

// Charges bytes to the load's single budget. Nothing is ever given back, so the sum covers all
// that the load has asked for, not what it holds at the moment. Call it before the allocation it
// stands for.
void TiledMapReader::take(std::size_t bytes, const fs::path& file, const std::string& what) {
    // Compared with what is left, not by adding first, so that a huge request cannot wrap round
    // and pass.
    if (bytes > TiledMap::MaxLoadBytes - m_taken) {
        fail(file, what + " needs " + std::to_string(bytes) + " bytes, more than the " +
                       std::to_string(TiledMap::MaxLoadBytes - m_taken) + " left of the " +
                       std::to_string(TiledMap::MaxLoadBytes) + " a map may decode");
    }
    m_taken += bytes;
}

// Refuses a path that leaves the root folder; an empty root allows every path. The file is the one
// that holds the reference and is named in the message, while the reference says what was being
// followed.
void TiledMapReader::within(const fs::path& path, const fs::path& file,
                            const std::string& reference, bool onDisk) const {
    if (m_files.root.empty()) {
        return;
    }
    fs::path root = m_files.root.lexically_normal();
    if (!root.has_filename()) {
        root = root.parent_path(); // "maps/" is "maps"
    }
    fs::path place = path.lexically_normal();
    if (onDisk) {
        std::error_code error;
        root = fs::weakly_canonical(root, error);
        place = error ? fs::path() : fs::weakly_canonical(place, error);
        if (error) {
            place.clear();
        }
    }
    // Compared component by component, not as a string prefix: against the root "maps",
    // "maps/a.tmx" becomes "a.tmx" and passes, but "maps2/a.tmx" becomes "../maps2/a.tmx" and is
    // refused. An empty result means that no relative path exists, as between an absolute and a
    // relative one.
    const fs::path inside = place.lexically_relative(root);
    if (inside.empty() || *inside.begin() == "..") {
        fail(file, reference + " is outside the root folder " + inQuotes(m_files.root.string()));
    }
}

// The order of the steps matters. The project's types have to be known before the first property
// is read, the header's tile size before a layer is measured, and all tilesets before a layer or a
// template names a gid.
void TiledMapReader::read(const fs::path& path) {
    // Set first because count() names this path in its message.
    m_map.m_path = path;
    if (!m_files.project.empty()) {
        project(m_files.project);
    }
    within(path, path, "the map", !m_files.texts);
    const pugi::xml_document document = this->document(path, "map");
    const pugi::xml_node root = document.child("map");
    if (!root) {
        fail(path, "no <map> element");
    }
    header(root, path);
    for (const pugi::xml_node tileset : root.children("tileset")) {
        this->tileset(tileset, path);
    }
    // TiledMap::tileset() and known() search by first gid, so this has to come before the layers.
    // It also ends the use of m_pictures, whose entries hold tileset positions from before the
    // sort; image layers go straight to decoded().
    std::sort(m_map.m_tilesets.begin(), m_map.m_tilesets.end(),
              [](const Tileset& a, const Tileset& b) { return a.firstGid < b.firstGid; });
    // Sorting has put equal first gids side by side, so comparing neighbours finds them all.
    for (std::size_t i = 1; i < m_map.m_tilesets.size(); ++i) {
        if (m_map.m_tilesets[i].firstGid == m_map.m_tilesets[i - 1].firstGid) {
            fail(path,
                 "two tilesets share the firstgid " + std::to_string(m_map.m_tilesets[i].firstGid));
        }
    }
    m_map.m_properties = properties(root, path);
    layers(root, path, std::nullopt, 0);
}

void TiledMapReader::header(const pugi::xml_node& root, const fs::path& file) {
    const TiledAttributes a(root, file);
    // choice() gives the position of the word found, which is cast to the enum: each list of words
    // here has to keep the order of its enumerators.
    m_map.m_orientation = static_cast<TiledMap::Orientation>(
        a.choice("orientation", std::array{"orthogonal", "isometric", "staggered", "hexagonal"}, 0,
                 "orientation"));
    m_map.m_renderOrder = static_cast<TiledMap::RenderOrder>(
        a.choice("renderorder", std::array{"right-down", "right-up", "left-down", "left-up"}, 0,
                 "render order"));
    m_map.m_staggerAxis = static_cast<TiledMap::StaggerAxis>(
        a.choice("staggeraxis", std::array{"x", "y"}, 1, "stagger axis"));
    m_map.m_staggerIndex = static_cast<TiledMap::StaggerIndex>(
        a.choice("staggerindex", std::array{"odd", "even"}, 0, "stagger index"));
    m_map.m_infinite = a.flag("infinite", false);
    // Checked apart from the reading below, so that a missing size is reported as missing and not
    // as the out-of-range default of -1.
    for (const char* name : {"width", "height", "tilewidth", "tileheight"}) {
        if (!a.has(name)) {
            fail(file, a.element() + " has no " + std::string(name));
        }
    }
    // An infinite map takes its extent from its chunks, so a declared size of 0 is accepted there.
    const int least = m_map.m_infinite ? 0 : 1;
    m_map.m_width = a.number("width", -1, least);
    m_map.m_height = a.number("height", -1, least);
    m_map.m_tileWidth = a.number("tilewidth", -1, 1, MaxTileSize);
    m_map.m_tileHeight = a.number("tileheight", -1, 1, MaxTileSize);
    // For other orientations the side stays 0, which is how linesOf() treats a staggered map. The
    // upper limit is made even, as linesOf() makes the box: a tile 15 pixels high allows a side of
    // 14 at most.
    if (m_map.m_orientation == TiledMap::Orientation::Hexagonal) {
        // A side longer than the tile would step lines back over each other.
        m_map.m_hexSideLength =
            a.number("hexsidelength", 0, 0,
                     (m_map.m_staggerAxis == TiledMap::StaggerAxis::Y ? m_map.m_tileHeight
                                                                      : m_map.m_tileWidth) &
                         ~1);
    }
    // Comes after the tile sizes, which cells() multiplies by. What an infinite map declares
    // limits nothing, so there the chunks are measured instead.
    if (!m_map.m_infinite) {
        cells(m_map.m_width, m_map.m_height, file, "the map");
    }
    if (a.has("backgroundcolor")) {
        m_map.m_background = a.colour("backgroundcolor", {});
    }
    m_map.m_parallaxOrigin = {
        a.number("parallaxoriginx", 0.0, -double(MaxPixels), double(MaxPixels)),
        a.number("parallaxoriginy", 0.0, -double(MaxPixels), double(MaxPixels))};
}

// Checks a rectangle against both the cell limit and the pixel limit and returns its number of
// cells. It reserves nothing itself: callers pass the result on to count() and take().
std::size_t TiledMapReader::cells(std::int64_t width, std::int64_t height, const fs::path& file,
                                  const std::string& what) const {
    // The callers' sides are int-sized at most, so their product fits 64 bits.
    const std::int64_t count = width * height;
    if (count > static_cast<std::int64_t>(MaxLayerCells)) {
        fail(file, what + " of " + std::to_string(width) + " × " + std::to_string(height) +
                       " cells is larger than the " + std::to_string(MaxLayerCells) +
                       " cells a layer may hold");
    }
    // Width and height are added because an isometric grid spreads over both, and the 1 leaves
    // room for the half step of staggered lines. A 1000 × 1000 map of 16-pixel tiles gives 2001 ×
    // 16 = 32016, far below the limit of 16777216.
    const std::int64_t reach =
        (width + height + 1) * std::max(m_map.m_tileWidth, m_map.m_tileHeight);
    if (reach > MaxPixels) {
        fail(file, what + " of " + std::to_string(width) + " × " + std::to_string(height) +
                       " cells reaches past the " + std::to_string(MaxPixels) +
                       " pixels a map may extend");
    }
    return static_cast<std::size_t>(count);
}

// Reads one tileset reference of the map, embedded or in a file of its own. The new set is the
// last of the vector for as long as this runs, and picture() relies on that; the reference to it
// holds because no other set is added meanwhile.
void TiledMapReader::tileset(const pugi::xml_node& reference, const fs::path& mapFile) {
    // Filled in place, so that its pictures can be found by those of the tilesets after it.
    Tileset& tileset = m_map.m_tilesets.emplace_back();
    tileset.firstGid =
        TiledAttributes(reference, mapFile).number<std::uint32_t>("firstgid", 0, 1, MaxGid);
    // The default of 0, below the least first gid of 1, marks a missing attribute.
    if (tileset.firstGid == 0) {
        fail(mapFile, TiledAttributes(reference, mapFile).element() + " has no firstgid");
    }
    // A tileset file may name another in its turn; follow the chain, refusing loops.
    pugi::xml_document document;
    pugi::xml_node node = reference;
    fs::path file = mapFile;
    std::vector<fs::path> chain;
    // Each turn follows one source attribute and moves node and file on to the document it names;
    // a node without the attribute holds the contents. The first gid is the map's alone and is not
    // read again along the way.
    while (node.attribute("source")) {
        if (chain.size() == MaxTilesetChain) {
            fail(file, "a chain of tileset files longer than " + std::to_string(MaxTilesetChain));
        }
        // Copied out, because the tree that owns the attribute is replaced further down.
        const std::string source = node.attribute("source").value();
        // Resolved against the file that holds the reference, not against the map. The normal form
        // makes "a/../b.tsx" and "b.tsx" the same entry for the loop check.
        const fs::path next = (file.parent_path() / source).lexically_normal();
        within(next, file, "tileset file " + inQuotes(source), !m_files.texts);
        if (std::find(chain.begin(), chain.end(), next) != chain.end()) {
            std::string loop;
            for (const fs::path& link : chain) {
                loop += link.string() + " → ";
            }
            fail(next, "tileset refers to itself: " + loop + next.string());
        }
        chain.push_back(next);
        // This frees the tree that node still points into, so node is set anew before anything
        // reads it.
        document = this->document(next, "tileset");
        node = document.child("tileset");
        file = next;
        if (!node) {
            fail(file, "no <tileset> element");
        }
    }
    // The last file of the chain, where the contents are. mapped() finds a template's tileset by
    // comparing with this path.
    tileset.source = chain.empty() ? fs::path() : chain.back();
    contents(tileset, node, file);
}

// Fills a tileset from the element that holds its contents. Paths in it are relative to the given
// file, which may be a tileset file in another folder than the map's. Whether the element has an
// image of its own decides between a grid and a collection, and the tiles are read only after that
// is known.
void TiledMapReader::contents(Tileset& tileset, const pugi::xml_node& node, const fs::path& file) {
    const TiledAttributes a(node, file);
    tileset.name = a.text("name");
    const std::string where = "tileset " + inQuotes(tileset.name);
    tileset.tileWidth = a.number("tilewidth", 0, 0, MaxTileSize);
    tileset.tileHeight = a.number("tileheight", 0, 0, MaxTileSize);
    tileset.spacing = a.number("spacing", 0, 0, MaxTileSize);
    tileset.margin = a.number("margin", 0, 0, MaxTileSize);
    tileset.objectAlignment = static_cast<TiledMap::Alignment>(
        a.choice("objectalignment",
                 std::array{"unspecified", "topleft", "top", "topright", "left", "center", "right",
                            "bottomleft", "bottom", "bottomright"},
                 0, "object alignment"));
    tileset.gridSize =
        a.choice("tilerendersize", std::array{"tile", "grid"}, 0, "tile render size") == 1;
    tileset.aspectFit =
        a.choice("fillmode", std::array{"stretch", "preserve-aspect-fit"}, 0, "fill mode") == 1;
    if (const pugi::xml_node offset = node.child("tileoffset")) {
        const TiledAttributes o(offset, file);
        tileset.offsetX = o.number("x", 0, -MaxTileSize, MaxTileSize);
        tileset.offsetY = o.number("y", 0, -MaxTileSize, MaxTileSize);
    }
    tileset.properties = properties(node, file);
    const fs::path folder = file.parent_path();

    if (const pugi::xml_node image = node.child("image")) {
        if (tileset.tileWidth < 1 || tileset.tileHeight < 1) {
            fail(file, where + " has no tile size");
        }
        const TextureBuffer& picture =
            tileset.pictures[this->picture(tileset, image, folder, file, where)];
        const auto fit = [&](int extent, int tile) {
            // The last column needs no spacing after it, so one spacing is added to the room. With
            // margin 1, spacing 2 and 16-pixel tiles, a width of 70 gives 71 / 18 = 3 columns, and
            // a width of 71 gives 72 / 18 = 4. A picture too small for one tile gives 0.
            const int room = extent - tileset.margin + tileset.spacing;
            return room < tile + tileset.spacing ? 0 : room / (tile + tileset.spacing);
        };
        // The grid comes from the picture, whatever the file claims: a picture that grew
        // holds more tiles, one that shrank fewer (their gids are then refused).
        tileset.columns = fit(static_cast<int>(picture.width()), tileset.tileWidth);
        const int rows = fit(static_cast<int>(picture.height()), tileset.tileHeight);
        tileset.tileCount = static_cast<std::uint32_t>(tileset.columns * rows);
        // The results are dropped on purpose: the counts worked out from the picture stand.
        a.number("columns", 0, 0);
        a.number("tilecount", 0, 0);
    } else {
        tileset.collection = true;
        tileset.columns = 0;
    }

    // By now the tile count of a grid is final, as tile() checks each id against it.
    for (const pugi::xml_node tile : node.children("tile")) {
        this->tile(tileset, tile, folder, file, where);
    }
    // find() is a binary search over the ids, so the list has to be sorted before holds() is asked
    // about the frames below.
    std::sort(tileset.tiles.begin(), tileset.tiles.end(),
              [](const Tile& x, const Tile& y) { return x.id < y.id; });
    for (std::size_t i = 1; i < tileset.tiles.size(); ++i) {
        if (tileset.tiles[i].id == tileset.tiles[i - 1].id) {
            fail(file, where + " describes tile " + std::to_string(tileset.tiles[i].id) + " twice");
        }
    }
    // Left until all tiles are in, because a frame of a collection may show a tile that the file
    // describes later.
    for (const Tile& tile : tileset.tiles) {
        for (const Tile::Frame& frame : tile.animation) {
            if (!tileset.holds(frame.tileId)) {
                fail(file, where + ": the animation of tile " + std::to_string(tile.id) +
                               " shows tile " + std::to_string(frame.tileId) +
                               ", which the set does not hold");
            }
        }
    }
    if (tileset.collection) {
        tileset.tileCount = static_cast<std::uint32_t>(tileset.tiles.size());
    }
    for (const pugi::xml_node set : node.child("wangsets").children("wangset")) {
        wangSet(tileset, set, file, where);
    }
    // Ids of a collection may leave gaps, so its span runs to the largest id, which sorting has
    // put last: tiles 3 and 9 are two tiles but span 10 ids.
    const std::uint32_t span = tileset.collection
                                   ? (tileset.tiles.empty() ? 0 : tileset.tiles.back().id + 1)
                                   : tileset.tileCount;
    // Keeps first gid plus id from running into the flip bits. A set that starts at the largest
    // gid has room for exactly one tile.
    if (span > MaxGid - tileset.firstGid + 1) {
        fail(file, where + " reaches past the largest gid " + std::to_string(MaxGid));
    }
}

// Reads one Wang set and adds it to the tileset. The colours come first, because the tiles refer
// to them by number and each number is checked against how many there are.
void TiledMapReader::wangSet(Tileset& tileset, const pugi::xml_node& node, const fs::path& file,
                             const std::string& where) {
    const TiledAttributes a(node, file);
    TiledMap::WangSet set;
    set.name = a.text("name");
    set.className = a.text("class");
    set.type = static_cast<TiledMap::WangSet::Type>(
        a.choice("type", std::array{"corner", "edge", "mixed"}, 2, "Wang set type"));
    const auto last = std::int64_t{tileset.tileCount} - 1;
    set.tile = a.number<std::int64_t>("tile", -1, -1, std::max<std::int64_t>(last, -1));
    set.properties = properties(node, file);
    for (const pugi::xml_node colour : node.children("wangcolor")) {
        const TiledAttributes c(colour, file);
        set.colors.push_back(
            {c.text("name"), c.text("class"), c.colour("color", {}),
             c.number<std::int64_t>("tile", -1, -1, std::max<std::int64_t>(last, -1)),
             c.number("probability", 1.0, 0.0), properties(colour, file)});
    }
    const std::string named = where + ": Wang set " + inQuotes(set.name);
    // Colours are stored as 1 + their index in a byte, so this limit lets the narrowing below lose
    // nothing.
    if (set.colors.size() > 254) {
        fail(file, named + " has more than the 254 colours a set may");
    }
    for (const pugi::xml_node child : node.children("wangtile")) {
        const TiledAttributes t(child, file);
        TiledMap::WangTile tile;
        tile.tile = t.number<std::uint32_t>("tileid", 0, 0, MaxGid);
        std::array<std::uint32_t, 8> id{};
        std::size_t count = 0;
        // Parsed into 32-bit numbers first, so that a colour such as 300 is seen as too large and
        // not cut down to a byte that looks valid.
        codec(file, [&] { count = layer_data::csv(t.text("wangid"), id, named); });
        if (count != id.size()) {
            fail(file, named + ": the wangid of tile " + std::to_string(tile.tile) + " holds " +
                           std::to_string(count) + " colours, not 8");
        }
        for (std::size_t i = 0; i < id.size(); ++i) {
            // 0 stands for no colour and 1 for the first one, so a number equal to the count is
            // still good.
            if (id[i] > set.colors.size()) {
                fail(file, named + ": the wangid of tile " + std::to_string(tile.tile) +
                               " names colour " + std::to_string(id[i]) + " of its " +
                               std::to_string(set.colors.size()));
            }
            tile.wangId[i] = static_cast<std::uint8_t>(id[i]);
        }
        // Charged tile by tile, as nothing else limits how many a file may list.
        take(sizeof tile, file, named);
        set.tiles.push_back(tile);
    }
    tileset.wangSets.push_back(std::move(set));
}

// Reads one described tile into the tileset, unsorted; contents() sorts the list and refuses
// repeated ids afterwards. In a collection each tile has to bring its own picture, while in a grid
// the tile only adds data to a cell of the shared one.
void TiledMapReader::tile(Tileset& tileset, const pugi::xml_node& node, const fs::path& folder,
                          const fs::path& file, const std::string& where) {
    const TiledAttributes a(node, file);
    Tile tile;
    tile.id = a.number<std::uint32_t>("id", 0, 0, MaxGid);
    if (!tileset.collection && tile.id >= tileset.tileCount) {
        fail(file, where + " describes tile " + std::to_string(tile.id) + " beyond its " +
                       std::to_string(tileset.tileCount) + " tiles");
    }
    // The class is taken from "class", and from "type" where that is absent.
    tile.className = a.text("class", a.text("type"));
    tile.properties = properties(node, file);
    for (const pugi::xml_node frame : node.child("animation").children("frame")) {
        const TiledAttributes f(frame, file);
        // A frame of no time never shows.
        const Tile::Frame step{f.number<std::uint32_t>("tileid", 0, 0, MaxGid),
                               f.number<std::uint32_t>("duration", 0, 0, MaxFrameTime)};
        if (step.duration > 0) {
            tile.animation.push_back(step);
        }
    }
    if (tileset.collection) {
        const pugi::xml_node image = node.child("image");
        if (!image) {
            fail(file, where + ": tile " + std::to_string(tile.id) + " has no picture");
        }
        // Kept as an index, since the vector of pictures may move its elements while it grows. The
        // reference below is good only until the next picture is added.
        tile.picture = this->picture(tileset, image, folder, file, where);
        const TextureBuffer& picture = tileset.pictures[tile.picture];
        const auto width = static_cast<int>(picture.width());
        const auto height = static_cast<int>(picture.height());
        tile.region.x = a.number("x", 0, 0, width);
        tile.region.y = a.number("y", 0, 0, height);
        // Without a size the region takes what is left of the picture beyond its corner: in a
        // picture 64 wide, x 16 gives a width of 48. The upper limits keep the region inside the
        // picture.
        tile.region.width = a.number("width", width - tile.region.x, 1, width - tile.region.x);
        tile.region.height = a.number("height", height - tile.region.y, 1, height - tile.region.y);
    }
    tileset.tiles.push_back(std::move(tile));
}

// Returns the index, in this tileset, of the picture an image element names, decoding it only when
// no set has it yet. pictures and picturePaths grow together, so that one index serves both.
std::size_t TiledMapReader::picture(Tileset& tileset, const pugi::xml_node& image,
                                    const fs::path& folder, const fs::path& file,
                                    const std::string& where) {
    const fs::path path = (folder / TiledAttributes(image, file).text("source")).lexically_normal();
    // A picture named again, by another tile or another tileset, is decoded once.
    const std::pair<fs::path, std::string> identity(path, image.attribute("trans").value());
    // tileset() has appended the set being read as the last one. Positions are stored instead of
    // pointers because adding tilesets may move the earlier ones.
    const std::size_t self = m_map.m_tilesets.size() - 1;
    if (const auto found = m_pictures.find(identity); found != m_pictures.end()) {
        const auto [set, index] = found->second;
        if (set == self) {
            return index;
        }
        const TextureBuffer& decoded = m_map.m_tilesets[set].pictures[index];
        // Each set owns its pictures, so one decoded for another set is copied, and the copy is
        // charged at 4 bytes a pixel.
        take(std::size_t{decoded.width()} * decoded.height() * 4, file,
             where + ": its picture " + inQuotes(path.string()));
        tileset.picturePaths.push_back(path);
        tileset.pictures.push_back(decoded);
        return tileset.pictures.size() - 1;
    }
    fs::path named;
    tileset.pictures.push_back(decoded(image, folder, file, where, named));
    tileset.picturePaths.push_back(named);
    // Recorded only after decoding has succeeded, and then never replaced: later sets copy from
    // the first one that had it.
    m_pictures.emplace(identity, std::pair(self, tileset.pictures.size() - 1));
    return tileset.pictures.size() - 1;
}

// Reads, decodes and expands one picture to RGBA, for tilesets and image layers alike. The
// resolved path comes back through the last parameter, and the messages name the document that
// refers to the picture.
TextureBuffer TiledMapReader::decoded(const pugi::xml_node& image, const fs::path& folder,
                                      const fs::path& file, const std::string& where,
                                      fs::path& path) {
    const TiledAttributes a(image, file);
    if (!a.has("source")) {
        fail(file, where + ": pictures held inside the file are not supported");
    }
    const std::string source = a.text("source");
    path = (folder / source).lexically_normal();
    within(path, file, where + ": its picture " + inQuotes(source), !m_files.pictures);
    const std::string named = where + ": its picture " + inQuotes(path.string());
    // Both the reading and the decoding may throw with a message of their own; this puts the
    // tileset or layer and the referring file in front of it.
    const auto unreadable = [&](const std::runtime_error& error) {
        fail(file, named + " cannot be read (" + error.what() + ")");
    };
    std::string bytes;
    try {
        bytes = readWhole(m_files.pictures, path, 1);
    } catch (const std::runtime_error& error) {
        unreadable(error);
    }
    // The header gives the size before any pixel is decoded, so an oversized picture is refused
    // early. At 12 bytes a pixel, 4096 × 4096 takes 201326592 bytes, so a load has room for two
    // such pictures and not for a third.
    if (const auto header = PictureDecoder::header(bytes)) {
        // At most three copies of up to 4 bytes a pixel are alive at once: the decoder's, the
        // one expanded from and the expansion.
        take(std::size_t{header->width} * header->height * 12, file, named);
    }
    std::optional<PictureDecoder> decoded;
    try {
        decoded.emplace(bytes, path, false);
    } catch (const std::runtime_error& error) {
        unreadable(error);
    }
    // Swapping with an empty string gives the memory back, which clear() need not do, before the
    // expansion asks for its own.
    std::string().swap(bytes);
    TextureBuffer rgba = TextureBuffer(*decoded).expanded(true);
    decoded.reset();
    if (a.has("trans")) {
        const Colour key = a.colour("trans", {});
        std::vector<unsigned char> keyed(
            rgba.data_ptr(), rgba.data_ptr() + std::size_t{rgba.width()} * rgba.height() * 4);
        // Only red, green and blue are compared, and a match loses its alpha while its colour
        // stays. The pixels are changed in a copy and loaded back as a whole.
        for (std::size_t i = 0; i < keyed.size(); i += 4) {
            unsigned char* p = &keyed[i];
            if (p[0] == key.red && p[1] == key.green && p[2] == key.blue) {
                p[3] = 0;
            }
        }
        rgba.load(keyed.data(), keyed.size());
    }
    return rgba;
}

// Reads an element's custom properties over those in result, which is how instances override
// templates and given members override defaults. The type is the project's declaration when the
// owner is a class value, and an empty node otherwise. Depth counts the classes around this one,
// so a class that contains itself ends in an error and not in endless recursion.
TiledMap::Properties TiledMapReader::properties(const pugi::xml_node& owner, const fs::path& file,
                                                Properties result, const pugi::xml_node& type,
                                                int depth) {
    if (depth > MaxClassDepth) {
        fail(file, "class values nested deeper than " + std::to_string(MaxClassDepth));
    }
    for (const pugi::xml_node property : owner.child("properties").children("property")) {
        const TiledAttributes a(property, file);
        const std::string name = a.text("name");
        std::string kind = a.text("type", "string");
        std::string custom = a.text("propertytype");
        // A class's members have the types the class declares, whatever the file wrote.
        for (const pugi::xml_node member : type.child("properties").children("property")) {
            // Goes by name, and a member the class does not declare keeps the type written in the
            // file. An empty declaration has no members, so outside class values nothing changes
            // here.
            if (name == member.attribute("name").value()) {
                const TiledAttributes declared(member, m_files.project);
                kind = declared.text("type", "string");
                custom = declared.text("propertytype");
            }
        }
        if (kind == "class") {
            // Over the value held already: the class member's default, or the template's.
            const ClassValue* base =
                result.contains(name) ? std::get_if<ClassValue>(&result.at(name)) : nullptr;
            // base points into result, which is fine because classValue() has copied its members
            // and returned before set() replaces the entry.
            result.set(name, classValue(property, custom, file, depth, base));
        } else if (!custom.empty() && !m_files.project.empty()) {
            // Without a project there is no list of values to check against, so a property of an
            // enum type is then kept as the plain string or number it is written as.
            result.set(name, enumValue(a, kind, custom, file));
        } else {
            result.set(name, value(a, property, kind, file));
        }
    }
    return result;
}

// Turns a property of a built-in type into a Value. Where the value is absent, a number is 0, a
// bool is false, a colour is fully transparent and a path is empty.
TiledMap::Value TiledMapReader::value(const TiledAttributes& a, const pugi::xml_node& property,
                                      const std::string& type, const fs::path& file) const {
    // Long strings are written as the element's text.
    const std::string text = a.has("value") ? a.text("value") : property.text().get();
    if (type == "string") {
        return text;
    }
    if (type == "int") {
        return a.has("value") ? a.number<std::int64_t>("value", 0) : 0;
    }
    if (type == "float") {
        return a.has("value") ? a.number<double>("value", 0) : 0.0;
    }
    if (type == "bool") {
        return a.flag("value", false);
    }
    if (type == "color") {
        return text.empty() ? Colour{0, 0, 0, 0} : a.colour("value", {});
    }
    if (type == "file") {
        // Relative to the file that declares the property: a default from the project file
        // resolves against the project's folder, not against the map's.
        return text.empty() ? fs::path() : (file.parent_path() / text).lexically_normal();
    }
    if (type == "object") {
        return ObjectRef{a.number<std::uint32_t>("value", 0)};
    }
    fail(file, "unknown property type " + inQuotes(type) + " of " + inQuotes(a.text("name")));
}

// Builds a class value in layers: defaults first, then what the file gives. If a class declares
// locked as true and speed as 4, and the file gives only speed 7, the result has locked true and
// speed 7. With a base, such as the value a template has set, those members are the starting
// point.
TiledMap::ClassValue TiledMapReader::classValue(const pugi::xml_node& property,
                                                const std::string& type, const fs::path& file,
                                                int depth, const ClassValue* base) {
    pugi::xml_node declaration;
    Properties members = base ? base->members() : Properties();
    // Without a project the declaration stays empty, and the members have just the names and types
    // the file gives them.
    if (!m_files.project.empty()) {
        declaration = custom(type, "class", file);
        // A base already went through this when it was built, so reading the defaults again would
        // undo what it overrides.
        if (!base) {
            // A member the file does not give has the class's default, from the project file.
            members = properties(declaration, m_files.project, {}, declaration, depth + 1);
        }
    }
    return {type, std::make_shared<const Properties>(
                      properties(property, file, std::move(members), declaration, depth + 1))};
}

// Checks an enum property against the project's list and gives it both forms, number and names,
// whichever of the two the file has. For flags the number is a set of bits, one for each position
// in the list; otherwise it is the position itself.
TiledMap::EnumValue TiledMapReader::enumValue(const TiledAttributes& a, const std::string& kind,
                                              const std::string& type, const fs::path& file) const {
    const pugi::xml_node declaration = custom(type, "enum", file);
    std::vector<std::string> names;
    for (const pugi::xml_node value : declaration.children("value")) {
        names.emplace_back(value.text().get());
    }
    const TiledAttributes d(declaration, m_files.project);
    const bool flags = d.flag("valuesAsFlags", false);
    const std::string where = "property " + inQuotes(a.text("name"));
    TiledMap::EnumValue result{type, 0, {}};
    if (kind == "int") {
        // The cap of 62 keeps the shift inside a signed 64-bit number. Three flags allow 0 to 7,
        // and 5 then gives the first and third names; a plain enum of three allows 0 to 2.
        const auto count = static_cast<std::int64_t>(std::min<std::size_t>(names.size(), 62));
        const std::int64_t high = flags ? (std::int64_t{1} << count) - 1 : count - 1;
        result.number = a.number<std::int64_t>("value", 0, 0, std::max<std::int64_t>(high, 0));
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (flags ? (result.number >> i & 1) != 0 : std::int64_t(i) == result.number) {
                result.names.push_back(names[i]);
            }
        }
        return result;
    }
    if (kind != "string") {
        fail(file, where + " of enum " + inQuotes(type) + " has the type " + inQuotes(kind) +
                       ", not string or int");
    }
    const std::string text = a.text("value");
    std::vector<std::string> given;
    // Splits flags at commas; an empty text gives no flags and the number 0. After the last comma
    // find() gives npos, and substr() cuts the length down to what is left.
    for (std::size_t start = 0; flags && !text.empty();) {
        const std::size_t comma = text.find(',', start);
        given.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    // A plain enum's text is one name, even when it has a comma in it.
    if (!flags) {
        given.push_back(text);
    }
    for (const std::string& name : given) {
        const auto found = std::find(names.begin(), names.end(), name);
        if (found == names.end()) {
            fail(file, where + ": " + inQuotes(name) + " is not a value of enum " + inQuotes(type));
        }
        const auto index = found - names.begin();
        result.number =
            flags ? result.number | std::int64_t{1} << std::min<std::ptrdiff_t>(index, 62) : index;
    }
    // Goes through the enum and not through the text, so the names come out in the declared order
    // and once each: "Blue,Red" for flags Red, Green, Blue gives 4 | 1 = 5 and the names Red,
    // Blue.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::find(given.begin(), given.end(), names[i]) != given.end()) {
            result.names.push_back(names[i]);
        }
    }
    return result;
}

// Finds the project's declaration of a type and checks that it is of the wanted kind, so that an
// enum's name on a class property is refused. The node returned points into m_project.
pugi::xml_node TiledMapReader::custom(const std::string& type, const char* kind,
                                      const fs::path& file) const {
    const auto found = m_types.find(type);
    if (found == m_types.end() ||
        std::string_view(found->second.attribute("type").value()) != kind) {
        fail(file, "unknown " + std::string(kind) + " " + inQuotes(type) + ": the project " +
                       inQuotes(m_files.project.string()) + " declares none");
    }
    return found->second;
}

// Reads the project's types into a map by name. The document is kept in a member because the nodes
// in m_types are only handles into its tree.
void TiledMapReader::project(const fs::path& path) {
    m_project = document(path, "project");
    const pugi::xml_node root = m_project.child("project");
    if (!root) {
        fail(path, "no <project> element");
    }
    for (const pugi::xml_node type : root.children("propertytype")) {
        const TiledAttributes a(type, path);
        // Called for its check of the word alone; custom() reads the attribute again when a type
        // is used.
        a.choice("type", std::array{"class", "enum"}, 0, "property type");
        // A name declared twice keeps its last declaration.
        m_types[a.text("name")] = type;
    }
}

// Reads the layers directly inside a map or a group, in document order. Children are reached
// through layer(), which calls back here for a group; other elements, such as tilesets and
// properties, are passed over.
void TiledMapReader::layers(const pugi::xml_node& parent, const fs::path& file,
                            std::optional<std::size_t> group, int depth) {
    if (depth > MaxGroupDepth) {
        fail(file, "groups nested deeper than " + std::to_string(MaxGroupDepth));
    }
    for (const pugi::xml_node node : parent.children()) {
        const std::string_view kind = node.name();
        if (kind == "layer" || kind == "objectgroup" || kind == "group" || kind == "imagelayer") {
            layer(node, file, group, depth);
        }
    }
}

// Reads one layer, combines it with its group and appends it to the flat list. A group goes
// through the same steps, so its own values are already combined when its children are read.
void TiledMapReader::layer(const pugi::xml_node& node, const fs::path& file,
                           std::optional<std::size_t> group, int depth) {
    const TiledAttributes a(node, file);
    Layer layer;
    const std::string_view kind = node.name();
    layer.kind = kind == "layer"         ? Layer::Kind::Tiles
                 : kind == "objectgroup" ? Layer::Kind::Objects
                 : kind == "imagelayer"  ? Layer::Kind::Image
                                         : Layer::Kind::Group;
    layer.id = a.number<std::uint32_t>("id", 0);
    layer.name = a.text("name");
    layer.className = a.text("class");
    layer.depth = depth;
    layer.parent = group;
    layer.visible = a.flag("visible", true);
    layer.opacity = a.number("opacity", 1.0f, 0.0f, 1.0f);
    layer.tint = a.colour("tintcolor", {});
    layer.offsetX = a.number("offsetx", 0.0, -double(MaxPixels), double(MaxPixels));
    layer.offsetY = a.number("offsety", 0.0, -double(MaxPixels), double(MaxPixels));
    layer.parallaxX = a.number("parallaxx", 1.0, -MaxParallax, MaxParallax);
    layer.parallaxY = a.number("parallaxy", 1.0, -MaxParallax, MaxParallax);
    // One step up is enough, since the group's entry already has the values of all groups around
    // it: opacity 1 inside 0.5 inside 0.5 comes to 0.25. A hidden group hides what is in it,
    // whatever the layer says.
    if (group) {
        const Layer& outer = m_map.m_layers[*group];
        layer.visible = layer.visible && outer.visible;
        layer.opacity *= outer.opacity;
        layer.tint = multiply(layer.tint, outer.tint);
        layer.offsetX += outer.offsetX;
        layer.offsetY += outer.offsetY;
        layer.parallaxX *= outer.parallaxX;
        layer.parallaxY *= outer.parallaxY;
    }
    layer.properties = properties(node, file);
    const std::string where = "layer " + inQuotes(layer.name);
    if (layer.kind == Layer::Kind::Tiles) {
        tiles(layer, node, file, where);
    } else if (layer.kind == Layer::Kind::Objects) {
        objects(layer, node, file, where);
    } else if (layer.kind == Layer::Kind::Image) {
        layer.repeatX = a.flag("repeatx", false);
        layer.repeatY = a.flag("repeaty", false);
        // The editor writes an empty source for a layer without a picture.
        const pugi::xml_node image = node.child("image");
        const pugi::xml_attribute source = image.attribute("source");
        // In pugixml empty() means that the attribute is absent, not that its value is empty. An
        // absent source goes on to decoded(), which refuses it, while a present but empty one
        // leaves the layer without a picture.
        if (image && (source.empty() || *source.value() != '\0')) {
            layer.image = decoded(image, file.parent_path(), file, where, layer.imagePath);
        }
    }
    // Appended before its children are read, because they look the group up by this index, and so
    // that it stands ahead of them in the list.
    m_map.m_layers.push_back(std::move(layer));
    if (kind == "group") {
        layers(node, file, m_map.m_layers.size() - 1, depth + 1);
    }
}

// Fills a tile layer's cells and then checks that each gid in them belongs to a tileset. Finite
// maps have one block of data of the declared size; infinite ones have chunks, which are put
// together into a rectangle.
void TiledMapReader::tiles(Layer& layer, const pugi::xml_node& node, const fs::path& file,
                           const std::string& where) {
    const pugi::xml_node data = node.child("data");
    const TiledAttributes d(data, file);
    const auto encoding = d.choice("encoding", std::array{"xml", "csv", "base64"}, 0, "encoding");
    const auto compression =
        d.choice("compression", std::array{"none", "zlib", "gzip", "zstd"}, 0, "compression");
    if (compression != 0 && encoding != 2) {
        fail(file, where + ": only base64 data can be compressed");
    }
    if (!m_map.m_infinite) {
        const TiledAttributes a(node, file);
        layer.width = a.number("width", m_map.m_width, 0);
        layer.height = a.number("height", m_map.m_height, 0);
        // The size is checked, counted and charged before resize(), so a file cannot claim more
        // cells than the limits allow and have them allocated.
        const std::size_t size = cells(layer.width, layer.height, file, where);
        count(size);
        if (!data) {
            fail(file, where + " has no data");
        }
        // A layer's data must fill its size exactly, so the size is what the layer holds.
        take(size * 4, file, where);
        layer.cells.resize(size);
        decode(data, encoding, compression, layer.cells, file, where);
    } else {
        chunks(layer, data, encoding, compression, file, where);
    }
    // Runs of one gid are common: each run is looked up once.
    std::uint32_t checked = 0;
    for (std::size_t i = 0; i < layer.cells.size(); ++i) {
        const std::uint32_t gid = layer.cells[i];
        // The comparison includes the flip bits, so a flipped copy of a tile is looked up once
        // more, which known() answers quickly. Starting from 0 is no conflict, because empty cells
        // are passed over anyway.
        if (gid == 0 || gid == checked) {
            continue;
        }
        checked = gid;
        if (!known(gid)) {
            const auto width = static_cast<std::size_t>(std::max(layer.width, 1));
            // The index is turned back into the map's own cell, counted from the layer's corner:
            // index 35 in a layer 16 wide that starts at (-16, 0) is cell (-13, 2).
            fail(file, "gid " + std::to_string(gid & ~FlipMask) + " at cell (" +
                           std::to_string(layer.x + static_cast<int>(i % width)) + ", " +
                           std::to_string(layer.y + static_cast<int>(i / width)) + ") of " + where +
                           " is beyond every tileset");
        }
    }
}

// Puts an infinite map's chunks together into one rectangle. The first pass only measures, the
// second refuses overlaps and the third decodes, so that the limits are checked before the large
// allocations. A layer without chunks ends up with no cells.
void TiledMapReader::chunks(Layer& layer, const pugi::xml_node& data, std::size_t encoding,
                            std::size_t compression, const fs::path& file,
                            const std::string& where) {
    struct Chunk {
        pugi::xml_node node;
        int x, y, width, height;
    };
    std::vector<Chunk> chunks;
    // No coordinate or side may pass the pixel limit on its own: with 16-pixel tiles it is
    // 16777216 / 16 = 1048576 cells.
    const auto reach =
        static_cast<int>(MaxPixels / std::max(m_map.m_tileWidth, m_map.m_tileHeight));
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    std::size_t total = 0;
    for (const pugi::xml_node node : data.children("chunk")) {
        const TiledAttributes c(node, file);
        const Chunk chunk{node, c.number("x", 0, -reach, reach), c.number("y", 0, -reach, reach),
                          c.number("width", 0, 1, reach), c.number("height", 0, 1, reach)};
        // The first chunk sets the box, as starting from zeros would stretch it to cell (0, 0).
        if (chunks.empty()) {
            left = chunk.x;
            top = chunk.y;
            right = std::int64_t{chunk.x} + chunk.width;
            bottom = std::int64_t{chunk.y} + chunk.height;
        }
        left = std::min<std::int64_t>(left, chunk.x);
        top = std::min<std::int64_t>(top, chunk.y);
        right = std::max(right, std::int64_t{chunk.x} + chunk.width);
        bottom = std::max(bottom, std::int64_t{chunk.y} + chunk.height);
        // Checked after every chunk, so the box stays within the limits as it grows. Chunks 16
        // wide at x -16 and 16 give left -16 and right 32, thus a width of 48.
        cells(right - left, bottom - top, file, where);
        total += cells(chunk.width, chunk.height, file, where);
        chunks.push_back(chunk);
    }
    layer.x = static_cast<int>(left);
    layer.y = static_cast<int>(top);
    layer.width = static_cast<int>(right - left);
    layer.height = static_cast<int>(bottom - top);
    // What is allocated is the box and not the chunks, so a few small chunks far apart would cost
    // far more than the file holds. Two of 16 × 16 allow 16 × 512 + 65536 = 73728 cells; set 10000
    // cells apart in one row they span 160256 and are refused.
    const std::size_t size =
        static_cast<std::size_t>(layer.width) * static_cast<std::size_t>(layer.height);
    // In 64 bits: a 32-bit size_t would wrap for a layer that claims a billion cells.
    if (std::uint64_t{size} > 16 * std::uint64_t{total} + 65536) {
        fail(file, where + ": its chunks lie too far apart (" + std::to_string(size) +
                       " cells around " + std::to_string(total) + ")");
    }
    count(size);
    // Each cell comes from one chunk at most: chunks that overlap would each be decoded for the
    // same cells.
    take(size / 8 + 1, file, where);
    std::vector<bool> covered(size);
    for (const Chunk& chunk : chunks) {
        for (int row = 0; row < chunk.height; ++row) {
            // The index of the row's first cell in the box, row by row. The box's corner is the
            // least x and y of all chunks, so the differences are never negative.
            const auto start = static_cast<std::size_t>(
                std::ptrdiff_t{chunk.y - layer.y + row} * layer.width + (chunk.x - layer.x));
            for (std::size_t i = start; i < start + static_cast<std::size_t>(chunk.width); ++i) {
                if (covered[i]) {
                    fail(file,
                         where + ": its chunk at (" + std::to_string(chunk.x) + ", " +
                             std::to_string(chunk.y) + ") overlaps another at cell (" +
                             std::to_string(layer.x + static_cast<int>(i % size_t(layer.width))) +
                             ", " +
                             std::to_string(layer.y + static_cast<int>(i / size_t(layer.width))) +
                             ")");
                }
                covered[i] = true;
            }
        }
    }
    covered = {};

    take(size * 4, file, where);
    // Cells that no chunk covers stay 0, which is an empty cell.
    layer.cells.assign(size, 0);
    std::vector<std::uint32_t> decoded; // one chunk at a time, grown to the largest
    for (const Chunk& chunk : chunks) {
        const std::size_t area =
            static_cast<std::size_t>(chunk.width) * static_cast<std::size_t>(chunk.height);
        // Only growth is charged: a 16 × 16 chunk and then a 32 × 32 one take 1024 and 4096 bytes,
        // and later ones of those sizes take nothing.
        if (area > decoded.size()) {
            take(area * 4, file, where);
            decoded.resize(area);
        }
        // The buffer may be longer than this chunk needs, so decode() is given exactly its area
        // and can tell when the data does not fit.
        decode(chunk.node, encoding, compression, std::span(decoded.data(), area), file, where);
        for (int row = 0; row < chunk.height; ++row) {
            const auto from = decoded.begin() + std::ptrdiff_t{row} * chunk.width;
            // Chunk and layer have different widths, so the cells have to be copied a row at a
            // time.
            std::copy(from, from + chunk.width,
                      layer.cells.begin() +
                          (std::ptrdiff_t{chunk.y - layer.y} + row) * layer.width +
                          (chunk.x - layer.x));
        }
    }
}

// Adds to the number of cells over all tile layers and refuses a sum past the map's limit. Four
// layers of the largest size reach it exactly, and one more cell is too many.
void TiledMapReader::count(std::size_t cells) {
    m_cells += cells;
    if (m_cells > MaxMapCells) {
        fail(m_map.m_path, "the layers hold more than the " + std::to_string(MaxMapCells) +
                               " cells a map may hold");
    }
}

// Whether a tileset holds the gid, whatever its flip bits. It keeps a pointer into the map's
// tilesets, which is good because they are complete and sorted before the first layer is read.
bool TiledMapReader::known(std::uint32_t gid) {
    // Neighbouring cells mostly share a tileset: try the last one found before searching.
    const std::uint32_t id = gid & ~FlipMask;
    // The end is checked besides holds(), so that the shortcut agrees with TiledMap::tileset():
    // where a set's tiles run on past the next set's first gid, those gids belong to the next set.
    if (m_last && id >= m_last->firstGid && id < m_lastEnd &&
        m_last->holds(id - m_last->firstGid)) {
        return true;
    }
    m_last = m_map.tileset(id);
    if (m_last) {
        const auto next = std::next(m_map.m_tilesets.begin(), m_last - m_map.m_tilesets.data() + 1);
        // With first gids 1 and 101, finding gid 5 sets the end to 101. The last set runs to the
        // end of the gid range.
        m_lastEnd = next == m_map.m_tilesets.end() ? MaxGid + 1 : next->firstGid;
    }
    return m_last != nullptr;
}

// Decodes one block of data into gids, which has to be filled exactly: too little and too much are
// both errors. The encoding and compression are positions in the word lists of tiles(): 0 for XML,
// 1 for CSV and 2 for base64; then 0 for none, 1 for zlib, 2 for gzip and 3 for zstd.
void TiledMapReader::decode(const pugi::xml_node& data, std::size_t encoding,
                            std::size_t compression, std::span<std::uint32_t> gids,
                            const fs::path& file, const std::string& where) {
    const auto mismatch = [&](const std::string& found) {
        fail(file, where + ": its data holds " + found + " where its size needs " +
                       std::to_string(gids.size()) + " cells");
    };
    std::size_t used = 0;
    if (encoding == 0) {
        for (const pugi::xml_node tile : data.children("tile")) {
            // Asked before the write, so a surplus element cannot go past the end of the cells.
            if (used == gids.size()) {
                mismatch("more cells");
            }
            gids[used++] = TiledAttributes(tile, file).number<std::uint32_t>("gid", 0);
        }
    } else if (encoding == 1) {
        codec(file, [&] { used = layer_data::csv(data.text().get(), gids, where); });
    } else {
        // The bytes go straight into the cells, and only compressed ones are held apart first.
        const std::span bytes(reinterpret_cast<std::uint8_t*>(gids.data()), gids.size_bytes());
        const std::string_view text = data.text().get();
        if (compression == 0) {
            codec(file, [&] { used = layer_data::base64(text, bytes, where); });
        } else {
            // The packed bytes exist beside the cells for a while, so they are charged as well.
            take(layer_data::base64Size(text), file, where);
            std::vector<std::uint8_t> packed(layer_data::base64Size(text));
            codec(file, [&] {
                // base64() returns how many bytes it wrote; the buffer is cut to that, so that the
                // decompressor gets no trailing zeros.
                packed.resize(layer_data::base64(text, packed, where));
                used = compression == 3
                           ? layer_data::unzstd(packed, bytes, where)
                           : layer_data::inflate(packed, bytes, compression == 2, where);
            });
        }
        if (used != bytes.size()) {
            mismatch(used > bytes.size() ? "more bytes" : std::to_string(used) + " bytes");
        }
        // The bytes were written straight over the cells in the file's little-endian order; this
        // turns them into numbers of the machine's own order, and may come only once all of them
        // are in place.
        layer_data::littleEndian(gids);
        return;
    }
    if (used != gids.size()) {
        mismatch(std::to_string(used) + " cells");
    }
}

// Reads an object layer. An object with a template starts as a copy of it and then has its own
// attributes read over that, so the gid is checked last, when it is known which of the two it came
// from.
void TiledMapReader::objects(Layer& layer, const pugi::xml_node& node, const fs::path& file,
                             const std::string& where) {
    const TiledAttributes a(node, file);
    // An absent draw order means "topdown", the first word of the list.
    layer.indexOrder = a.choice("draworder", std::array{"topdown", "index"}, 0, "draw order") == 1;
    for (const pugi::xml_node child : node.children("object")) {
        Object object;
        const TiledAttributes o(child, file);
        if (o.has("template")) {
            object = templated(o.text("template"), file, {});
        }
        this->object(object, child, file);
        if (object.gid != 0 && !known(object.gid)) {
            fail(file, "gid " + std::to_string(object.gid & ~FlipMask) + " of object " +
                           std::to_string(object.id) + " in " + where + " is beyond every tileset");
        }
        layer.objects.push_back(std::move(object));
    }
}

// Serves the map's objects and templates alike, and runs once for each link when templates build
// on one another, the innermost first. The gid is stored as the file writes it; for a template,
// templated() turns it into the map's own count afterwards.
void TiledMapReader::object(Object& object, const pugi::xml_node& node, const fs::path& file) {
    // Read over what `object` holds, so that an instance overrides its template's values.
    const TiledAttributes o(node, file);
    constexpr double reach = double(MaxPixels);
    object.id = o.number<std::uint32_t>("id", object.id);
    object.name = o.text("name", object.name);
    object.className = o.text("class", o.text("type", object.className));
    object.x = o.number("x", object.x, -reach, reach);
    object.y = o.number("y", object.y, -reach, reach);
    object.width = o.number("width", object.width, 0.0, reach);
    object.height = o.number("height", object.height, 0.0, reach);
    object.rotation = o.number("rotation", object.rotation, -1e6, 1e6);
    object.gid = o.number<std::uint32_t>("gid", object.gid);
    object.visible = o.flag("visible", object.visible);
    // The template's properties go in as the starting values, so an instance replaces them by name
    // and keeps the rest.
    object.properties = properties(node, file, std::move(object.properties));
    using Shape = Object::Shape;
    for (const auto& [name, shape] :
         {std::pair{"ellipse", Shape::Ellipse}, std::pair{"point", Shape::Point},
          std::pair{"polygon", Shape::Polygon}, std::pair{"polyline", Shape::Polyline},
          std::pair{"text", Shape::Text}}) {
        const pugi::xml_node element = node.child(name);
        if (!element) {
            continue;
        }
        // A shape given here replaces the inherited one whole, so points or text left from the
        // template are cleared first. Without such an element the shape, points and text of the
        // template stay.
        object.shape = shape;
        object.points.clear();
        object.text.clear();
        if (shape == Shape::Polygon || shape == Shape::Polyline) {
            object.points = points(element, file);
        } else if (shape == Shape::Text) {
            object.text = element.text().get();
        }
    }
}

// Parses pairs such as "0,0 16,-8" into points relative to the object's position. from_chars()
// does not depend on the locale, so the decimal point is read the same way everywhere. An empty
// text gives no points.
std::vector<glm::dvec2> TiledMapReader::points(const pugi::xml_node& element,
                                               const fs::path& file) {
    const std::string text = TiledAttributes(element, file).text("points");
    std::vector<glm::dvec2> points;
    const char* at = text.data();
    const char* const end = at + text.size();
    constexpr double reach = double(MaxPixels);
    while (at != end) {
        glm::dvec2 point{};
        const auto [comma, xError] = std::from_chars(at, end, point.x);
        const bool split = xError == std::errc() && comma != end && *comma == ',';
        const auto [next, yError] = split ? std::from_chars(comma + 1, end, point.y)
                                          : std::from_chars_result{comma, xError};
        // The limits are written as negated comparisons so that a NaN, which from_chars() accepts,
        // fails them too.
        if (!split || yError != std::errc() || (next != end && *next != ' ') ||
            !(std::abs(point.x) <= reach) || !(std::abs(point.y) <= reach)) {
            fail(file, "the points " + inQuotes(text) + " of <" + element.name() +
                           "> are not pairs \"x,y\" apart by spaces");
        }
        take(sizeof point, file, "the points of a shape");
        points.push_back(point);
        // Steps over a single space, so one at the end is accepted, but two in a row make the next
        // number fail to parse.
        at = next == end ? end : next + 1;
    }
    return points;
}

// Reads a template file into an object that instances copy, following templates that name another.
// The chain is passed by value and lists the files being read at the moment, which is how a loop
// is found before it recurses for ever.
TiledMap::Object TiledMapReader::templated(const std::string& source, const fs::path& file,
                                           std::vector<fs::path> chain) {
    const fs::path path = (file.parent_path() / source).lexically_normal();
    // A template used by many objects is read once. Only finished templates are stored, after
    // their path has passed the root check, so a hit needs no check of its own.
    if (const auto found = m_templates.find(path); found != m_templates.end()) {
        return found->second;
    }
    within(path, file, "template " + inQuotes(source), !m_files.texts);
    if (std::find(chain.begin(), chain.end(), path) != chain.end()) {
        std::string loop;
        for (const fs::path& link : chain) {
            loop += link.string() + " → ";
        }
        fail(path, "template refers to itself: " + loop + path.string());
    }
    if (chain.size() == MaxTilesetChain) {
        fail(path, "a chain of templates longer than " + std::to_string(MaxTilesetChain));
    }
    chain.push_back(path);
    const pugi::xml_document document = this->document(path, "template");
    const pugi::xml_node root = document.child("template");
    const pugi::xml_node node = root.child("object");
    if (!node) {
        fail(path, root ? "the template has no object" : "no <template> element");
    }
    Object object;
    if (const TiledAttributes o(node, path); o.has("template")) {
        object = templated(o.text("template"), path, chain);
    }
    this->object(object, node, path);
    object.id = 0; // the instance's own
    // Only a gid written in this very file is mapped. One inherited from an inner template has
    // been turned into the map's count by the inner call, and mapping it again would move it to a
    // wrong tile.
    if (!node.attribute("gid").empty()) {
        object.gid = mapped(object.gid, root.child("tileset"), path);
    }
    return m_templates.emplace(path, object).first->second;
}

// Turns a gid from a template's own count into the map's. If the template starts the tileset at 1
// and the map at 101, gid 5 becomes 101 + (5 - 1) = 105, and the flip bits are carried over
// unchanged.
std::uint32_t TiledMapReader::mapped(std::uint32_t gid, const pugi::xml_node& tileset,
                                     const fs::path& file) const {
    // A template counts gids in its own tileset reference, which the map holds too under a
    // first gid of its own.
    const TiledAttributes a(tileset, file);
    const std::uint32_t first = a.number<std::uint32_t>("firstgid", 0, 1, MaxGid);
    if (!tileset || !a.has("source") || first == 0) {
        fail(file, "the template's tile object names no tileset file with a firstgid");
    }
    // Resolved against the template's folder and normalized as tileset() does with its sources,
    // since the two paths have to be equal for the set to be found.
    const fs::path source = (file.parent_path() / a.text("source")).lexically_normal();
    const std::uint32_t id = gid & ~FlipMask;
    const auto found = std::find_if(m_map.m_tilesets.begin(), m_map.m_tilesets.end(),
                                    [&](const Tileset& t) { return t.source == source; });
    if (found == m_map.m_tilesets.end()) {
        fail(file, "its tileset " + inQuotes(source.string()) + " is not one of the map's");
    }
    // The first test keeps the subtraction from wrapping below zero, and the second keeps the sum
    // below from reaching the flip bits. Whether the set really holds the tile is checked by
    // known() when an object uses it.
    if (id < first || id - first > MaxGid - found->firstGid) {
        fail(file, "gid " + std::to_string(id) + " is not one of its tileset's");
    }
    return (gid & FlipMask) | (found->firstGid + (id - first));
}
} // namespace kelo
