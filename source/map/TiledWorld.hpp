#pragma once

#include <kelo/map/TiledMap.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace kelo {

/// The editor's world file (.world): maps laid side by side, each where the world places it,
/// listed or found by a pattern of file names. Needs no OpenGL context. Positions are in map
/// pixels, y down, as the world file gives them.
class TiledWorld {
public:
    /// The most maps one world may place.
    static constexpr std::size_t MaxMaps = 4096;

    /// One map of the world and the top left corner of its grid in the world.
    struct Placed {
        std::filesystem::path file;
        glm::dvec2 position{0.0};
        TiledMap map;
    };

    TiledWorld() = default;
    /// Reads the world in the file `path`, as `load(path, files)` does.
    explicit TiledWorld(const std::filesystem::path& path);
    TiledWorld(const std::filesystem::path& path, const TiledMap::Files& files);

    /// Reads the world file `path` and every map it places, each as `TiledMap::load` would, all
    /// within one budget of `TiledMap::MaxLoadBytes`. The pattern form lists the world's folder
    /// on the file system, so it needs `files.texts` empty. Throws std::runtime_error naming the
    /// world and what was wrong (a map's own message after the map's name), and then keeps the
    /// world it held.
    void load(const std::filesystem::path& path, const TiledMap::Files& files);
    /// The same, from the file system.
    void load(const std::filesystem::path& path);

    const std::vector<Placed>& maps() const { return m_maps; }

    /// The maps a view reaches, by index: those whose grid, grown on every side by their largest
    /// tile, meets the world rectangle from `low` to `high` (world points (x, −y), as a
    /// `TiledScene` places map pixel (x, y)).
    std::vector<std::size_t> reached(glm::dvec2 low, glm::dvec2 high) const;

private:
    std::vector<Placed> m_maps;
};

} // namespace kelo
