#pragma once

#include <kelo/texture/TextureBuffer.hpp>

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kelo {

/// A map of the editor's format, TMX or JSON, read into memory: its grid, its tilesets with their
/// decoded pictures, and its layers flattened in document order. Needs no OpenGL context.
/// Coordinates are the file's own: map pixels, y pointing down.
class TiledMap {
public:
    /// How the grid lies: squares, diamonds, diamonds in staggered lines, or hexagons in
    /// staggered lines.
    enum class Orientation { Orthogonal, Isometric, Staggered, Hexagonal };
    /// The order tiles of an orthogonal map are drawn in; the other orientations draw by rows of
    /// the screen, top to bottom, each left to right.
    enum class RenderOrder { RightDown, RightUp, LeftDown, LeftUp };
    enum class StaggerAxis { X, Y };
    enum class StaggerIndex { Odd, Even };
    /// Where a tile object's position lies on its picture.
    enum class Alignment {
        Unspecified,
        TopLeft,
        Top,
        TopRight,
        Left,
        Center,
        Right,
        BottomLeft,
        Bottom,
        BottomRight
    };

    /// The high bits of a gid; the rest is the tile's global id.
    static constexpr std::uint32_t FlippedHorizontally = 0x80000000u;
    static constexpr std::uint32_t FlippedVertically = 0x40000000u;
    static constexpr std::uint32_t FlippedDiagonally = 0x20000000u;
    static constexpr std::uint32_t RotatedHexagonal = 0x10000000u;
    static constexpr std::uint32_t FlipMask = 0xf0000000u;

    /// The most cells one tile layer may hold (4096 × 4096), and all layers together.
    static constexpr std::size_t MaxLayerCells = std::size_t{1} << 24;
    static constexpr std::size_t MaxMapCells = std::size_t{1} << 26;
    /// The largest extent in pixels: beyond it a float no longer holds every pixel.
    static constexpr std::int64_t MaxPixels = std::int64_t{1} << 24;

    /// An 8-bit colour; the files write it "#AARRGGBB" or "#RRGGBB".
    struct Colour {
        std::uint8_t red = 255, green = 255, blue = 255, alpha = 255;
        bool operator==(const Colour&) const = default;
    };

    /// A reference to an object of the map by its id, as an "object" property holds it.
    struct ObjectRef {
        std::uint32_t id = 0;
        bool operator==(const ObjectRef&) const = default;
    };

    class Properties;

    /// A value of a class type: its members by name, each the file does not give taken from the
    /// class's defaults in the project file.
    struct ClassValue {
        std::string type; ///< the class's name
        std::shared_ptr<const Properties> values;
        /// The members; empty when there are none.
        const Properties& members() const;
        bool operator==(const ClassValue& other) const;
    };

    /// A value of an enum type of the project file, from its string or its number form.
    struct EnumValue {
        std::string type; ///< the enum's name
        /// The value's index among the enum's, or for flags the bits of the values set.
        std::int64_t number = 0;
        std::vector<std::string> names; ///< the value's name, or each flag set, in the enum's order
        bool operator==(const EnumValue&) const = default;
    };

    /// A custom property's value, by its declared type: string, int, float, bool, color, file
    /// (a path resolved against the file that declares it), object, class, and a value of an
    /// enum of the project file.
    using Value = std::variant<std::string, std::int64_t, double, bool, Colour,
                               std::filesystem::path, ObjectRef, ClassValue, EnumValue>;

    /// Custom properties by name.
    class Properties {
    public:
        /// The value named `name`; throws std::out_of_range naming it when there is none.
        const Value& at(std::string_view name) const;
        /// The value named `name` as a `T`; throws std::out_of_range when there is none and
        /// std::bad_variant_access when it has another type.
        template <typename T>
        const T& get(std::string_view name) const {
            return std::get<T>(at(name));
        }
        bool contains(std::string_view name) const { return m_values.contains(name); }
        std::size_t size() const { return m_values.size(); }
        /// Sets `name`, replacing what it held.
        void set(std::string name, Value value) { m_values[std::move(name)] = std::move(value); }
        bool operator==(const Properties&) const = default;

    private:
        std::map<std::string, Value, std::less<>> m_values;
    };

    /// A rectangle of pixels.
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Rect&) const = default;
    };

    /// A tile that the tileset says something about: its properties, or its own picture in an
    /// image-collection tileset.
    struct Tile {
        std::uint32_t id = 0;
        std::string className;
        Properties properties;
        /// Image collections: the tile's picture, whole or the rectangle `region` of it.
        std::size_t picture = 0;
        Rect region;
        /// One step of the tile's animation: a tile of the same set, shown for `duration` ms.
        struct Frame {
            std::uint32_t tileId = 0;
            std::uint32_t duration = 0;
            bool operator==(const Frame&) const = default;
        };
        /// The animation shown in the tile's place, looping; empty for a still tile.
        std::vector<Frame> animation;
        bool operator==(const Tile&) const = default;
    };

    /// A colour of a Wang set: what its corners or edges stand for.
    struct WangColor {
        std::string name, className;
        Colour colour;
        std::int64_t tile = -1; ///< the tile that shows it, −1 for none
        double probability = 1;
        Properties properties;
        bool operator==(const WangColor&) const = default;
    };

    /// A tile of a Wang set and the colours of its corners and edges, clockwise from the top
    /// edge: top, top right, right, bottom right, bottom, bottom left, left, top left; 0 for none,
    /// else 1 + the colour's index.
    struct WangTile {
        std::uint32_t tile = 0;
        std::array<std::uint8_t, 8> wangId{};
        bool operator==(const WangTile&) const = default;
    };

    /// A Wang set of a tileset, the editor's rules for painting terrain, kept as data.
    struct WangSet {
        enum class Type { Corner, Edge, Mixed };
        std::string name, className;
        Type type = Type::Mixed;
        std::int64_t tile = -1; ///< the tile that shows the set, −1 for none
        std::vector<WangColor> colors;
        std::vector<WangTile> tiles;
        Properties properties;
        bool operator==(const WangSet&) const = default;
    };

    /// A set of tiles: either one picture cut into a grid, or a collection of pictures.
    struct Tileset {
        std::uint32_t firstGid = 1;
        std::string name;
        std::filesystem::path source; ///< the TSX file, empty when embedded in the map
        int tileWidth = 0, tileHeight = 0;
        int spacing = 0, margin = 0, columns = 0;
        std::uint32_t tileCount = 0;
        int offsetX = 0, offsetY = 0; ///< added to every tile's place, y down
        Alignment objectAlignment = Alignment::Unspecified;
        bool gridSize = false; ///< tiles drawn at the map's cell size instead of their own
        /// "grid" tiles scaled to fit the cell whole, keeping their shape, and centred in it,
        /// rather than stretched over it.
        bool aspectFit = false;
        bool collection = false;
        /// The decoded pictures, RGBA, top row first: the atlas picture, or one per tile.
        std::vector<TextureBuffer> pictures;
        std::vector<std::filesystem::path> picturePaths;
        /// The tiles with data, by ascending id; every tile of a collection is here.
        std::vector<Tile> tiles;
        std::vector<WangSet> wangSets;
        Properties properties;

        /// The tile `id` has data, or nothing.
        const Tile* find(std::uint32_t id) const;
        /// Whether `id` names a tile of this set.
        bool holds(std::uint32_t id) const;
        /// The picture and the rectangle of it that tile `id` shows.
        std::pair<const TextureBuffer*, Rect> picture(std::uint32_t id) const;
    };

    /// A tile object or a shape of an object layer. Only tile objects (gid not 0) are drawn. An
    /// object made from a template holds the template's values where it does not give its own.
    struct Object {
        /// What a shape object is; a tile object is a rectangle with a gid.
        enum class Shape { Rectangle, Ellipse, Point, Polygon, Polyline, Text };
        std::uint32_t id = 0;
        std::string name, className;
        double x = 0, y = 0, width = 0, height = 0;
        double rotation = 0;   ///< degrees, clockwise on the screen
        std::uint32_t gid = 0; ///< with its flip bits
        bool visible = true;
        Properties properties;
        Shape shape = Shape::Rectangle;
        std::vector<glm::dvec2> points; ///< a polygon's or polyline's, from its position
        std::string text;               ///< a text object's
        bool operator==(const Object&) const = default;
    };

    /// One layer of the flattened list. Groups stay in the list, before their children, so that
    /// their properties can be read; what draws a layer uses the combined values.
    struct Layer {
        enum class Kind { Tiles, Objects, Group, Image };
        Kind kind = Kind::Tiles;
        std::uint32_t id = 0;
        std::string name, className;
        int depth = 0;                     ///< 0 at the top level, 1 in a group, ...
        std::optional<std::size_t> parent; ///< the index of its group
        bool visible = true;               ///< combined with its groups'
        float opacity = 1;                 ///< multiplied by its groups'
        Colour tint;                       ///< multiplied by its groups'
        double offsetX = 0, offsetY = 0;   ///< summed with its groups'
        /// How fast the layer scrolls with the view, 1 as the map does, 0 not at all; multiplied
        /// by its groups'.
        double parallaxX = 1, parallaxY = 1;
        Properties properties;
        /// Tile layers: the cells of the rectangle from (x, y) of size width × height, row by
        /// row, each a gid with its flip bits, 0 for none. Infinite maps may start anywhere.
        int x = 0, y = 0, width = 0, height = 0;
        std::vector<std::uint32_t> cells;
        /// Object layers: in drawing order ("index") or to be sorted by y ("topdown").
        std::vector<Object> objects;
        bool indexOrder = false;
        /// Image layers: the picture, RGBA, top row first, its top left corner at the layer's
        /// offset; empty with an empty path for a layer that names none. It repeats along x or y
        /// over the whole view.
        std::filesystem::path imagePath;
        TextureBuffer image;
        bool repeatX = false, repeatY = false;

        /// The gid of cell (cx, cy) with its flip bits, 0 outside the layer.
        std::uint32_t cell(int cx, int cy) const;
        bool operator==(const Layer&) const = default;
    };

    /// Reads a file whole: the text of the map or a tileset, or a picture's bytes. Throws
    /// std::runtime_error when it cannot.
    using Reader = std::function<std::string(const std::filesystem::path&)>;

    /// Where a load takes the files the map names from, and where it may take them from.
    struct Files {
        /// The map's and the tilesets' texts; from the file system when empty.
        Reader texts{};
        /// The pictures' bytes, in any format `PictureDecoder` reads; from the file system when
        /// empty.
        Reader pictures{};
        /// When set, the map and every file it names must lie in this folder: one named past it
        /// is refused. Paths are compared once "." and ".." are resolved, and on the file system
        /// once links are followed too.
        std::filesystem::path root{};
        /// The editor's project file (.tiled-project), read through `texts`: when set, its
        /// classes give class properties their members' types and defaults, its enums give
        /// enum properties their values, and a property of a type it lacks is refused.
        std::filesystem::path project{};
    };

    /// The most bytes one load may decode and keep: the documents as parsed, the layers' data
    /// in each step of decoding, and the pictures as the decoder gives them and as they are kept.
    static constexpr std::size_t MaxLoadBytes = std::size_t{1} << 29;

    TiledMap() = default;
    /// Reads the map in the file `path`, as `load(path, files)` does.
    explicit TiledMap(const std::filesystem::path& path);
    TiledMap(const std::filesystem::path& path, const Files& files);

    /// Reads the map file `path` (TMX, or JSON when its text starts with '{'), the tileset
    /// files it names, of either format, and the pictures they name. Throws
    /// std::runtime_error naming the file and what was wrong, and then keeps the map it held.
    void load(const std::filesystem::path& path, const Files& files);
    /// The same, from the file system.
    void load(const std::filesystem::path& path);
    /// The same, with the map's and tilesets' texts got from `read`.
    void load(const std::filesystem::path& path, const Reader& read);

    std::filesystem::path path() const { return m_path; }
    Orientation orientation() const { return m_orientation; }
    RenderOrder renderOrder() const { return m_renderOrder; }
    StaggerAxis staggerAxis() const { return m_staggerAxis; }
    StaggerIndex staggerIndex() const { return m_staggerIndex; }
    /// Hexagonal maps: the length in pixels of the sides along the stagger axis.
    int hexSideLength() const { return m_hexSideLength; }
    /// The size in cells; for infinite maps what the file says, which the layers may exceed.
    int width() const { return m_width; }
    int height() const { return m_height; }
    int tileWidth() const { return m_tileWidth; }
    int tileHeight() const { return m_tileHeight; }
    bool infinite() const { return m_infinite; }
    std::optional<Colour> background() const { return m_background; }
    /// The map pixel the view's centre must be on for every layer to lie at its own place,
    /// whatever its parallax.
    glm::dvec2 parallaxOrigin() const { return m_parallaxOrigin; }
    const Properties& properties() const { return m_properties; }
    const std::vector<Tileset>& tilesets() const { return m_tilesets; }
    const std::vector<Layer>& layers() const { return m_layers; }

    /// The tileset that holds `gid` (flip bits ignored), or nothing.
    const Tileset* tileset(std::uint32_t gid) const;

    /// The top left corner of the box of cell (cx, cy) in map pixels: a box of the map's tile
    /// size, on whose bottom edge taller tiles stand. Staggered and hexagonal maps lay out whole
    /// pixels, as the editor does: odd tile sizes lose their last pixel there, and a hexagon's
    /// slanted part is half of what its side leaves, rounded down.
    glm::dvec2 cellCorner(int cx, int cy) const;
    /// The grid's size in pixels, as the editor computes it from the width and height.
    glm::dvec2 pixelSize() const;
    /// The grid's rectangle in map pixels, its top left and bottom right corners: for a finite
    /// map from (0, 0) to its pixel size; for an infinite one the box around the cells of its
    /// tile layers' chunks, as the editor bounds such a map, or nothing when it has none.
    std::optional<std::pair<glm::dvec2, glm::dvec2>> gridBounds() const;
    /// The cell whose diamond, square or hexagon holds the world point `world`, which is map pixel
    /// (x, −y); it may lie outside the map. A point on an edge goes to the cell right of it or
    /// below it.
    glm::ivec2 cellAt(glm::dvec2 world) const;

private:
    std::filesystem::path m_path;
    Orientation m_orientation = Orientation::Orthogonal;
    RenderOrder m_renderOrder = RenderOrder::RightDown;
    StaggerAxis m_staggerAxis = StaggerAxis::Y;
    StaggerIndex m_staggerIndex = StaggerIndex::Odd;
    int m_hexSideLength = 0;
    int m_width = 0, m_height = 0;
    int m_tileWidth = 0, m_tileHeight = 0;
    bool m_infinite = false;
    std::optional<Colour> m_background;
    glm::dvec2 m_parallaxOrigin{0.0};
    Properties m_properties;
    std::vector<Tileset> m_tilesets;
    std::vector<Layer> m_layers;

    friend class TiledMapReader;
};

} // namespace kelo
