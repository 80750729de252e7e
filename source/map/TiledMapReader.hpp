#pragma once

#include <kelo/map/TiledAttributes.hpp>
#include <kelo/map/TiledMap.hpp>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kelo {

/// Builds a `TiledMap` from its documents: the TMX file, the TSX files it names and their
/// pictures. The map it fills must be a fresh one, which the caller hands over only whole.
class TiledMapReader {
public:
    using Path = std::filesystem::path;

    /// Fills `map` with what `files` gives, `taken` bytes of the budget counted already (by the
    /// world and the maps read before it).
    TiledMapReader(TiledMap& map, const TiledMap::Files& files, std::size_t taken = 0);

    /// The bytes of the budget counted so far.
    std::size_t taken() const { return m_taken; }
    /// Reads and parses the JSON file `path` that is no map (a world), within the root folder
    /// and counted against the budget.
    nlohmann::json json(const Path& path);

    /// Reads the map file `path` and all it names. Throws std::runtime_error naming the file and
    /// what was wrong.
    void read(const std::filesystem::path& path);

private:
    /// Reads and parses the file `path`, XML or JSON; a JSON file's top object is the element
    /// `root`.
    pugi::xml_document document(const Path& path, const char* root);
    /// The bytes of the file `path`, from `read`, or from the file system when it is empty,
    /// counted `times` against the budget.
    std::string readWhole(const TiledMap::Reader& read, const Path& path, std::size_t times);
    /// Counts `bytes` against the load's budget before they are allocated, or refuses them for
    /// `what` in `file`.
    void take(std::size_t bytes, const Path& file, const std::string& what);
    /// Refuses `path`, named as `reference` in `file`, when it lies outside the root folder.
    void within(const Path& path, const Path& file, const std::string& reference,
                bool onDisk) const;

    void header(const pugi::xml_node& root, const Path& file);
    /// Refuses a rectangle of cells the limits do not allow, before anything is allocated.
    std::size_t cells(std::int64_t width, std::int64_t height, const Path& file,
                      const std::string& what) const;
    void tileset(const pugi::xml_node& reference, const Path& mapFile);
    void contents(TiledMap::Tileset& tileset, const pugi::xml_node& node, const Path& file);
    /// A Wang set of `tileset`, kept as data.
    void wangSet(TiledMap::Tileset& tileset, const pugi::xml_node& node, const Path& file,
                 const std::string& where);
    void tile(TiledMap::Tileset& tileset, const pugi::xml_node& node, const Path& folder,
              const Path& file, const std::string& where);
    /// A tileset picture, decoded once per load, and its index in the tileset's pictures.
    std::size_t picture(TiledMap::Tileset& tileset, const pugi::xml_node& image, const Path& folder,
                        const Path& file, const std::string& where);
    /// Decodes the picture `image` names to RGBA, with its transparent colour keyed out, and
    /// gives its path in `path`.
    TextureBuffer decoded(const pugi::xml_node& image, const Path& folder, const Path& file,
                          const std::string& where, Path& path);
    /// The properties of `owner`, over those of `result` (a template's, say); `type` is the
    /// project's declaration of the class `owner` is a value of, if any.
    TiledMap::Properties properties(const pugi::xml_node& owner, const Path& file,
                                    TiledMap::Properties result = {},
                                    const pugi::xml_node& type = {}, int depth = 0);
    /// A property's value of a built-in type.
    TiledMap::Value value(const TiledAttributes& a, const pugi::xml_node& property,
                          const std::string& type, const Path& file) const;
    /// A class property's value: its members over those of `base`, or else the class's
    /// defaults.
    TiledMap::ClassValue classValue(const pugi::xml_node& property, const std::string& type,
                                    const Path& file, int depth, const TiledMap::ClassValue* base);
    /// An enum property's value, of the storage `kind` ("string" or "int").
    TiledMap::EnumValue enumValue(const TiledAttributes& a, const std::string& kind,
                                  const std::string& type, const Path& file) const;
    /// The project's declaration of the custom type `type`, of `kind` ("class" or "enum").
    pugi::xml_node custom(const std::string& type, const char* kind, const Path& file) const;
    /// Reads the project file `path` and the custom types it declares.
    void project(const Path& path);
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
    /// Decodes a layer's data into `gids`, which it must fill exactly.
    void decode(const pugi::xml_node& data, std::size_t encoding, std::size_t compression,
                std::span<std::uint32_t> gids, const Path& file, const std::string& where);
    void objects(TiledMap::Layer& layer, const pugi::xml_node& node, const Path& file,
                 const std::string& where);
    /// Reads the object `node` over what `object` holds, which it overrides.
    void object(TiledMap::Object& object, const pugi::xml_node& node, const Path& file);
    /// A polygon's or polyline's points.
    std::vector<glm::dvec2> points(const pugi::xml_node& element, const Path& file);
    /// The object of the template file `source`, named in `file`, its gid the map's; `chain`
    /// holds the templates that led to it.
    TiledMap::Object templated(const std::string& source, const Path& file,
                               std::vector<Path> chain);
    /// A template's `gid`, counted in its `tileset` reference, as the map counts it.
    std::uint32_t mapped(std::uint32_t gid, const pugi::xml_node& tileset, const Path& file) const;

    TiledMap& m_map;
    const TiledMap::Files m_files;
    std::size_t m_taken = 0; // bytes of the budget counted so far
    // The pictures decoded, by path and transparent colour: a tileset and an index in it.
    std::map<std::pair<Path, std::string>, std::pair<std::size_t, std::size_t>> m_pictures;
    std::map<Path, TiledMap::Object> m_templates; // each template read once
    pugi::xml_document m_project;
    std::map<std::string, pugi::xml_node, std::less<>> m_types; // the project's, by name
    std::size_t m_cells = 0;
    const TiledMap::Tileset* m_last = nullptr;
    std::uint32_t m_lastEnd = 0; // the first gid past m_last's range
};

} // namespace kelo
