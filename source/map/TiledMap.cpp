/*
 * Answers where the cells of a loaded map lie and which tile a gid stands for, and starts the
 * loading of such a map. cellCorner(), pixelSize() and cellAt() share one geometry, with linesOf()
 * behind the staggered and hexagonal layouts, so a change to one has to be matched in the others.
 * The lookups are binary searches that count on the order the reader leaves: tilesets by first
 * gid, tiles by id. Loading goes to TiledMapReader, which fills a separate map that replaces this
 * one only once the whole read has succeeded.
 */
#include <kelo/map/TiledMap.hpp>

#include <kelo/map/TiledMapReader.hpp>

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

namespace kelo {

const TiledMap::Value& TiledMap::Properties::at(std::string_view name) const {
    const auto found = m_values.find(name);
    if (found == m_values.end()) {
        throw std::out_of_range("no property \"" + std::string(name) + "\"");
    }
    return found->second;
}

// A null pointer reads as an empty set, so operator== below finds it equal to a set that has no
// members.
const TiledMap::Properties& TiledMap::ClassValue::members() const {
    static const Properties none;
    return values ? *values : none;
}

bool TiledMap::ClassValue::operator==(const ClassValue& other) const {
    return type == other.type && members() == other.members();
}

const TiledMap::Tile* TiledMap::Tileset::find(std::uint32_t id) const {
    const auto found =
        std::lower_bound(tiles.begin(), tiles.end(), id,
                         [](const Tile& tile, std::uint32_t key) { return tile.id < key; });
    return found != tiles.end() && found->id == id ? &*found : nullptr;
}

bool TiledMap::Tileset::holds(std::uint32_t id) const {
    // The ids of a grid run without gaps from 0, while those of a collection may skip, so there
    // only the list itself can tell.
    return collection ? find(id) != nullptr : id < tileCount;
}

// The id has to be one that holds() accepts: the collection branch dereferences what find()
// returns, and a grid of no columns would divide by zero. With 3 columns, 16-pixel tiles, margin 1
// and spacing 2, tile 5 is column 2 of row 1, at pixel (37, 19).
std::pair<const TextureBuffer*, TiledMap::Rect> TiledMap::Tileset::picture(std::uint32_t id) const {
    if (collection) {
        const Tile* tile = find(id);
        return {&pictures.at(tile->picture), tile->region};
    }
    const int column = static_cast<int>(id % static_cast<std::uint32_t>(columns));
    const int row = static_cast<int>(id / static_cast<std::uint32_t>(columns));
    return {&pictures.front(),
            {margin + column * (tileWidth + spacing), margin + row * (tileHeight + spacing),
             tileWidth, tileHeight}};
}

std::uint32_t TiledMap::Layer::cell(int cx, int cy) const {
    // A layer of an infinite map may start at negative cells, so a coordinate is compared relative
    // to the layer's own corner.
    if (cx < x || cy < y || cx - x >= width || cy - y >= height) {
        return 0;
    }
    return cells[static_cast<std::size_t>(cy - y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(cx - x)];
}

const TiledMap::Tileset* TiledMap::tileset(std::uint32_t gid) const {
    gid &= ~FlipMask;
    // With first gids 1 and 101, gid 100 falls to the first set as its tile 99; holds() then turns
    // away ids in the gap that a smaller set leaves.
    const auto after = std::upper_bound(
        m_tilesets.begin(), m_tilesets.end(), gid,
        [](std::uint32_t key, const Tileset& tileset) { return key < tileset.firstGid; });
    if (gid == 0 || after == m_tilesets.begin()) {
        return nullptr;
    }
    const Tileset& candidate = *std::prev(after);
    return candidate.holds(gid - candidate.firstGid) ? &candidate : nullptr;
}

namespace {

// The cell index of a coordinate counted in cells; far points stay on the int range's ends.
glm::ivec2 whole(glm::dvec2 cells) {
    // Half the int range leaves cellAt() room to add its offsets of up to 2 without overflow.
    constexpr int reach = std::numeric_limits<int>::max() / 2;
    return glm::ivec2(glm::clamp(glm::floor(cells), glm::dvec2(-reach), glm::dvec2(reach)));
}

// Whether a line is pushed along by half a step. The low bit alternates below zero too, so line -1
// counts as odd.
bool shifted(TiledMap::StaggerIndex index, int line) {
    return ((line & 1) != 0) != (index == TiledMap::StaggerIndex::Even);
}

// The steps of a staggered or hexagonal layout in whole pixels, as the editor lays them out: a
// staggered map is a hexagonal one whose sides have no length.
struct Lines {
    int width, height;  // of a cell's box, even
    int sideX, sideY;   // the hexagon's sides along each axis
    int slantX, slantY; // what the sides leave of the box, on each side
    int column, row;    // the step from one line to the next, across the staggered axis
};

// A 14 × 12 box with side 6 along Y has slants of 7 and 3: its lines are 9 apart and the shifted
// ones start 7 to the right.
Lines linesOf(int tileWidth, int tileHeight, int side, TiledMap::StaggerAxis axis) {
    Lines l{};
    l.width = tileWidth & ~1;
    l.height = tileHeight & ~1;
    l.sideX = axis == TiledMap::StaggerAxis::X ? side : 0;
    l.sideY = axis == TiledMap::StaggerAxis::Y ? side : 0;
    l.slantX = (l.width - l.sideX) / 2;
    l.slantY = (l.height - l.sideY) / 2;
    l.column = l.slantX + l.sideX;
    l.row = l.slantY + l.sideY;
    return l;
}

} // namespace

glm::dvec2 TiledMap::cellCorner(int cx, int cy) const {
    const double tw = m_tileWidth;
    const double th = m_tileHeight;
    switch (m_orientation) {
    case Orientation::Orthogonal:
        return {cx * tw, cy * th};
    case Orientation::Isometric:
        // The height's term moves the map right, so that its leftmost cell, (0, m_height - 1),
        // starts at x 0.
        return {(cx - cy) * tw / 2 + m_height * tw / 2 - tw / 2, (cx + cy) * th / 2};
    case Orientation::Staggered:
    case Orientation::Hexagonal:
        break;
    }
    const Lines l = linesOf(m_tileWidth, m_tileHeight, m_hexSideLength, m_staggerAxis);
    if (m_staggerAxis == StaggerAxis::Y) {
        return {double(cx) * (l.width + l.sideX) + (shifted(m_staggerIndex, cy) ? l.column : 0),
                double(cy) * l.row};
    }
    return {double(cx) * l.column,
            double(cy) * (l.height + l.sideY) + (shifted(m_staggerIndex, cx) ? l.row : 0)};
}

glm::dvec2 TiledMap::pixelSize() const {
    const double w = m_width;
    const double h = m_height;
    switch (m_orientation) {
    case Orientation::Orthogonal:
        return {w * m_tileWidth, h * m_tileHeight};
    case Orientation::Isometric:
        return {(w + h) * m_tileWidth / 2, (w + h) * m_tileHeight / 2};
    case Orientation::Staggered:
    case Orientation::Hexagonal:
        break;
    }
    const Lines l = linesOf(m_tileWidth, m_tileHeight, m_hexSideLength, m_staggerAxis);
    if (m_staggerAxis == StaggerAxis::Y) {
        // Each line overlaps the next by one slant, so the last line adds its own; the shift is
        // counted from two lines on.
        return {w * (l.width + l.sideX) + (h > 1 ? l.column : 0), h * l.row + l.slantY};
    }
    return {w * l.column + l.slantX, h * (l.height + l.sideY) + (w > 1 ? l.row : 0)};
}

std::optional<std::pair<glm::dvec2, glm::dvec2>> TiledMap::gridBounds() const {
    if (!m_infinite) {
        return std::pair(glm::dvec2(0.0), pixelSize());
    }
    std::optional<std::pair<glm::dvec2, glm::dvec2>> bounds;
    const glm::dvec2 tile(m_tileWidth, m_tileHeight);
    const auto cover = [&](int cx, int cy) {
        const glm::dvec2 corner = cellCorner(cx, cy);
        // The first cell starts the box, since growing it from (0, 0) would take in an origin that
        // the chunks may not reach.
        bounds = bounds ? std::pair(glm::min(bounds->first, corner),
                                    glm::max(bounds->second, corner + tile))
                        : std::pair(corner, corner + tile);
    };
    for (const Layer& layer : m_layers) {
        if (layer.kind != Layer::Kind::Tiles || layer.cells.empty()) {
            continue;
        }
        // The cells on the rectangle's edge reach farthest, whatever the orientation.
        for (int cx = layer.x; cx < layer.x + layer.width; ++cx) {
            cover(cx, layer.y);
            cover(cx, layer.y + layer.height - 1);
        }
        for (int cy = layer.y; cy < layer.y + layer.height; ++cy) {
            cover(layer.x, cy);
            cover(layer.x + layer.width - 1, cy);
        }
    }
    return bounds;
}

glm::ivec2 TiledMap::cellAt(glm::dvec2 world) const {
    const glm::dvec2 point(world.x, -world.y);
    const double tw = m_tileWidth;
    const double th = m_tileHeight;
    switch (m_orientation) {
    case Orientation::Orthogonal:
        return whole(point / glm::dvec2(tw, th));
    case Orientation::Isometric: {
        // The inverse of cellCorner(): x is counted from the top corner of cell (0, 0). With 64 ×
        // 32 tiles and a height of 10, point (320, 16) gives x 0 and y 0.5, hence cell (0, 0).
        const double x = (point.x - m_height * tw / 2) / tw;
        const double y = point.y / th;
        return whole({y + x, y - x});
    }
    case Orientation::Staggered:
    case Orientation::Hexagonal:
        break;
    }
    // The diamonds or hexagons of staggered lines: the cell whose centre is nearest in the
    // shapes' own measure, at most 1 inside, among those around the point. Ties go to the first
    // met: the one right or below.
    const Lines l = linesOf(m_tileWidth, m_tileHeight, m_hexSideLength, m_staggerAxis);
    const bool alongY = m_staggerAxis == StaggerAxis::Y;
    const glm::dvec2 half(l.width / 2.0, l.height / 2.0);
    const glm::ivec2 near = alongY ? whole(point / glm::dvec2(l.width + l.sideX, l.row))
                                   : whole(point / glm::dvec2(l.column, l.height + l.sideY));
    // The side runs along the stagger axis; the slants close the shape beyond it.
    const double side = alongY ? l.sideY : l.sideX;
    // A side as long as the box leaves no slant; the lower bound keeps the division below from
    // being by zero.
    const double slant = std::max((alongY ? l.height : l.width) - side, 1e-9) / 2;
    glm::ivec2 best = near;
    double nearest = std::numeric_limits<double>::max();
    // Runs back from the lower right, because the strict comparison below keeps the first of
    // equally near cells.
    for (int dy = 2; dy >= -2; --dy) {
        for (int dx = 2; dx >= -2; --dx) {
            const glm::ivec2 cell = near + glm::ivec2(dx, dy);
            const glm::dvec2 away = glm::abs(point - cellCorner(cell.x, cell.y) - half);
            const double across = (alongY ? away.x : away.y) / (alongY ? half.x : half.y);
            const double along = ((alongY ? away.y : away.x) - side / 2) / slant;
            // Beside the straight sides only across limits the shape; past them along turns
            // positive and narrows it. In a 14 × 12 box with side 6, a point 5 below the centre
            // measures (5 - 3) / 3 = 0.67, so it is inside.
            const double measure = std::max(across, across + along);
            if (measure < nearest) {
                nearest = measure;
                best = cell;
            }
        }
    }
    return best;
}

TiledMap::TiledMap(const std::filesystem::path& path) {
    load(path);
}

TiledMap::TiledMap(const std::filesystem::path& path, const Files& files) {
    load(path, files);
}

void TiledMap::load(const std::filesystem::path& path) {
    load(path, Files{});
}

void TiledMap::load(const std::filesystem::path& path, const Files& files) {
    TiledMap next;
    // The reader is a temporary, gone at the end of this statement and so before the map it fills
    // is moved from.
    TiledMapReader(next, files).read(path);
    *this = std::move(next);
}

void TiledMap::load(const std::filesystem::path& path, const Reader& read) {
    // With an empty picture reader the pictures still come from the file system, and no root or
    // project applies.
    load(path, Files{read, {}, {}});
}

} // namespace kelo
