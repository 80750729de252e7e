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
    return collection ? find(id) != nullptr : id < tileCount;
}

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
    if (cx < x || cy < y || cx - x >= width || cy - y >= height) {
        return 0;
    }
    return cells[static_cast<std::size_t>(cy - y) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(cx - x)];
}

const TiledMap::Tileset* TiledMap::tileset(std::uint32_t gid) const {
    gid &= ~FlipMask;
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
    constexpr int reach = std::numeric_limits<int>::max() / 2;
    return glm::ivec2(glm::clamp(glm::floor(cells), glm::dvec2(-reach), glm::dvec2(reach)));
}

bool shifted(TiledMap::StaggerIndex index, int line) {
    return ((line & 1) != 0) != (index == TiledMap::StaggerIndex::Even);
}

/// Half a tile's side in whole pixels, the step of a staggered layout.
int halfOf(int side) {
    return (side & ~1) / 2;
}

} // namespace

glm::dvec2 TiledMap::cellCorner(int cx, int cy) const {
    const double tw = m_tileWidth;
    const double th = m_tileHeight;
    const double halfWidth = halfOf(m_tileWidth);
    const double halfHeight = halfOf(m_tileHeight);
    switch (m_orientation) {
    case Orientation::Orthogonal:
        return {cx * tw, cy * th};
    case Orientation::Isometric:
        return {(cx - cy) * tw / 2 + m_height * tw / 2 - tw / 2, (cx + cy) * th / 2};
    case Orientation::Staggered:
        if (m_staggerAxis == StaggerAxis::Y) {
            return {cx * 2 * halfWidth + (shifted(m_staggerIndex, cy) ? halfWidth : 0),
                    cy * halfHeight};
        }
        return {cx * halfWidth,
                cy * 2 * halfHeight + (shifted(m_staggerIndex, cx) ? halfHeight : 0)};
    }
    return {};
}

glm::dvec2 TiledMap::pixelSize() const {
    const double w = m_width;
    const double h = m_height;
    const double halfWidth = halfOf(m_tileWidth);
    const double halfHeight = halfOf(m_tileHeight);
    switch (m_orientation) {
    case Orientation::Orthogonal:
        return {w * m_tileWidth, h * m_tileHeight};
    case Orientation::Isometric:
        return {(w + h) * m_tileWidth / 2, (w + h) * m_tileHeight / 2};
    case Orientation::Staggered:
        if (m_staggerAxis == StaggerAxis::Y) {
            return {w * 2 * halfWidth + (h > 1 ? halfWidth : 0), h * halfHeight + halfHeight};
        }
        return {w * halfWidth + halfWidth, h * 2 * halfHeight + (w > 1 ? halfHeight : 0)};
    }
    return {};
}

std::optional<std::pair<glm::dvec2, glm::dvec2>> TiledMap::gridBounds() const {
    if (!m_infinite) {
        return std::pair(glm::dvec2(0.0), pixelSize());
    }
    std::optional<std::pair<glm::dvec2, glm::dvec2>> bounds;
    const glm::dvec2 tile(m_tileWidth, m_tileHeight);
    const auto cover = [&](int cx, int cy) {
        const glm::dvec2 corner = cellCorner(cx, cy);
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
        const double x = (point.x - m_height * tw / 2) / tw;
        const double y = point.y / th;
        return whole({y + x, y - x});
    }
    case Orientation::Staggered:
        break;
    }
    // The diamonds of a staggered map: the cell whose centre is nearest in the diamonds' own
    // measure, among those around the point. Ties go to the first met: the one right or below.
    const glm::dvec2 half((m_tileWidth & ~1) / 2, (m_tileHeight & ~1) / 2);
    const glm::ivec2 near = m_staggerAxis == StaggerAxis::Y
                                ? whole(point / glm::dvec2(2 * half.x, half.y))
                                : whole(point / glm::dvec2(half.x, 2 * half.y));
    glm::ivec2 best = near;
    double nearest = std::numeric_limits<double>::max();
    for (int dy = 2; dy >= -2; --dy) {
        for (int dx = 2; dx >= -2; --dx) {
            const glm::ivec2 cell = near + glm::ivec2(dx, dy);
            const glm::dvec2 away = glm::abs(point - cellCorner(cell.x, cell.y) - half) / half;
            if (away.x + away.y < nearest) {
                nearest = away.x + away.y;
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
    TiledMapReader(next, files).read(path);
    *this = std::move(next);
}

void TiledMap::load(const std::filesystem::path& path, const Reader& read) {
    load(path, Files{read, {}, {}});
}

} // namespace kelo
