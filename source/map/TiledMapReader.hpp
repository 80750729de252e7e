#pragma once

#include <kelo/map/TiledMap.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pugi {
class xml_node;
}

namespace kelo {

/// Builds a `TiledMap` from its documents: the TMX file, the TSX files it names and their
/// pictures. The map it fills must be a fresh one, which the caller hands over only whole.
class TiledMapReader {
public:
    /// Fills `map` with texts got from `read`, or from files when `read` is empty.
    TiledMapReader(TiledMap& map, const TiledMap::Reader& read);

    /// Reads the map file `path` and all it names. Throws std::runtime_error naming the file and
    /// what was wrong.
    void read(const std::filesystem::path& path);

private:
    using Path = std::filesystem::path;

    void header(const pugi::xml_node& root, const Path& file);
    /// Refuses a rectangle of cells the limits do not allow, before anything is allocated.
    std::size_t cells(std::int64_t width, std::int64_t height, const Path& file,
                      const std::string& what) const;
    void tileset(const pugi::xml_node& reference, const Path& mapFile);
    void contents(TiledMap::Tileset& tileset, const pugi::xml_node& node, const Path& file);
    void tile(TiledMap::Tileset& tileset, const pugi::xml_node& node, const Path& folder,
              const Path& file, const std::string& where);
    /// Decodes a tileset picture to RGBA, with its transparent colour keyed out.
    const TextureBuffer& picture(TiledMap::Tileset& tileset, const pugi::xml_node& image,
                                 const Path& folder, const Path& file, const std::string& where);
    TiledMap::Properties properties(const pugi::xml_node& owner, const Path& file);
    void layers(const pugi::xml_node& parent, const Path& file, std::optional<std::size_t> group,
                int depth);
    void layer(const pugi::xml_node& node, const Path& file, std::optional<std::size_t> group,
               int depth);
    void tiles(TiledMap::Layer& layer, const pugi::xml_node& node, const Path& file,
               const std::string& where);
    /// An infinite layer's chunks, held as one rectangle around them all.
    void chunks(TiledMap::Layer& layer, const pugi::xml_node& data, std::size_t encoding,
                std::size_t compression, const Path& file, const std::string& where);
    /// Adds `cells` to the map's count, refusing more than a map may hold.
    void count(std::size_t cells);
    /// Whether some tileset holds `gid`.
    bool known(std::uint32_t gid);
    std::vector<std::uint32_t> decode(const pugi::xml_node& data, std::size_t encoding,
                                      std::size_t compression, std::size_t expected,
                                      const Path& file, const std::string& where);
    void objects(TiledMap::Layer& layer, const pugi::xml_node& node, const Path& file,
                 const std::string& where);

    TiledMap& m_map;
    const TiledMap::Reader m_read;
    std::size_t m_cells = 0;
    const TiledMap::Tileset* m_last = nullptr;
    std::uint32_t m_lastEnd = 0; // the first gid past m_last's range
};

} // namespace kelo
