/*
 * Reads a world file, JSON that places maps in a shared pixel plane, and answers which of those
 * maps a world rectangle may touch. Loading runs in two stages: first the listed maps and the
 * files matched by patterns are gathered as paths with positions, then each is read by a reader of
 * its own. The maps held are replaced only after the last one is read, so a load that throws
 * leaves them as they were. The query relies on that list and returns indices into it.
 */
#include <kelo/map/TiledWorld.hpp>

#include <kelo/map/TiledMapReader.hpp>
#include <kelo/map/load_error.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <regex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace kelo {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using load_error::fail;
using load_error::inQuotes;

// A member of an entry of the world file: a number, or a string when `text`.
const Json& member(const Json& entry, const char* key, bool text, const fs::path& file,
                   const std::string& where) {
    const auto found = entry.find(key);
    // The dereference below relies on `fail` not returning, since `found` may be the end iterator
    // here.
    if (found == entry.end() || (text ? !found->is_string() : !found->is_number())) {
        fail(file, where + " has no " + (text ? "string " : "number ") + inQuotes(key));
    }
    return *found;
}

double number(const Json& entry, const char* key, const fs::path& file, const std::string& where,
              double otherwise) {
    // Only an absent key takes the default; a key present with another type, null included, still
    // fails in `member`.
    if (!entry.contains(key)) {
        return otherwise;
    }
    const double value = member(entry, key, false, file, where).get<double>();
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // refused too.
    if (!(std::abs(value) <= double(TiledMap::MaxPixels))) {
        fail(file, where + ": " + inQuotes(key) + " lies past the " +
                       std::to_string(TiledMap::MaxPixels) + " pixels a world may extend");
    }
    return value;
}

const Json& list(const Json& world, const char* key, const fs::path& file) {
    // Static, because the function returns a reference that must outlive the call; a missing list
    // then reads as an empty one.
    static const Json none = Json::array();
    const auto found = world.find(key);
    if (found == world.end()) {
        return none;
    }
    if (!found->is_array()) {
        fail(file, inQuotes(key) + " is not an array");
    }
    return *found;
}

} // namespace

TiledWorld::TiledWorld(const fs::path& path) {
    load(path);
}

TiledWorld::TiledWorld(const fs::path& path, const TiledMap::Files& files) {
    load(path, files);
}

void TiledWorld::load(const fs::path& path) {
    load(path, TiledMap::Files{});
}

void TiledWorld::load(const fs::path& path, const TiledMap::Files& files) {
    // This map stays empty: the reader needs one to be built, but here it only parses the world's
    // JSON and starts the count that the map readers carry on.
    TiledMap none;
    TiledMapReader reader(none, files);
    const Json world = reader.json(path);
    if (!world.is_object()) {
        fail(path, "the world is no object");
    }
    // What the world places: each file with its position.
    std::vector<std::pair<fs::path, glm::dvec2>> placed;
    const fs::path folder = path.parent_path();
    for (const Json& entry : list(world, "maps", path)) {
        // Each entry before this one added exactly one element, so the size is also this entry's
        // index in the list.
        const std::string where = "map " + std::to_string(placed.size());
        if (!entry.is_object()) {
            fail(path, where + " is no object");
        }
        const std::string name = member(entry, "fileName", true, path, where).get<std::string>();
        placed.emplace_back(
            (folder / name).lexically_normal(),
            glm::dvec2(number(entry, "x", path, where, 0), number(entry, "y", path, where, 0)));
    }
    for (const Json& pattern : list(world, "patterns", path)) {
        const std::string where = "a pattern";
        if (!pattern.is_object()) {
            fail(path, where + " is no object");
        }
        if (files.texts) {
            fail(path, "a pattern lists the world's folder, which only the file system can");
        }
        const std::string text = member(pattern, "regexp", true, path, where).get<std::string>();
        std::regex regex;
        try {
            regex = std::regex(text, std::regex::ECMAScript);
        } catch (const std::regex_error& error) {
            fail(path, "the pattern " + inQuotes(text) + " is no regular expression (" +
                           error.what() + ")");
        }
        const glm::dvec2 step(number(pattern, "multiplierX", path, where, 1),
                              number(pattern, "multiplierY", path, where, 1));
        const glm::dvec2 offset(number(pattern, "offsetX", path, where, 0),
                                number(pattern, "offsetY", path, where, 0));
        std::vector<std::pair<fs::path, glm::dvec2>> found;
        std::error_code error;
        // A folder that cannot be opened yields an end iterator and sets `error`, so the loop body
        // never runs and the check after it reports the failure.
        for (const fs::directory_entry& file :
             fs::directory_iterator(folder.empty() ? fs::path(".") : folder, error)) {
            const std::string name = file.path().filename().string();
            std::smatch match;
            // The whole name must match, and the pattern needs two capture groups: `match[0]` is
            // the full name, so x and y sit in 1 and 2. With `(\d+)-(\d+)\.tmx`, a step of 320 and
            // an offset of 10, `3-1.tmx` lands at (970, 330).
            if (!std::regex_match(name, match, regex) || match.size() < 3) {
                continue;
            }
            glm::dvec2 cell{0.0};
            for (std::size_t axis = 0; axis < 2; ++axis) {
                try {
                    // `std::stod` throws `invalid_argument` for text without a number, such as an
                    // empty group, and `out_of_range` for one too large; both are logic errors.
                    cell[static_cast<glm::length_t>(axis)] = std::stod(match[axis + 1].str());
                } catch (const std::logic_error&) {
                    fail(path, "the pattern " + inQuotes(text) + " takes no number from " +
                                   inQuotes(name));
                }
            }
            const glm::dvec2 at = cell * step + offset;
            // Step and offset were bounded on their own, but the product with the cell was not, so
            // the result is checked again, NaN included.
            if (!(glm::abs(at).x <= double(TiledMap::MaxPixels)) ||
                !(glm::abs(at).y <= double(TiledMap::MaxPixels))) {
                fail(path, inQuotes(name) + " lies past the " +
                               std::to_string(TiledMap::MaxPixels) + " pixels a world may extend");
            }
            found.emplace_back((folder / name).lexically_normal(), at);
        }
        if (error) {
            fail(path, "its folder cannot be listed (" + error.message() + ")");
        }
        // Directory order is unspecified; sorting by path gives the maps the same indices on every
        // load. The order is textual, so `10-0.tmx` comes before `2-0.tmx`.
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        placed.insert(placed.end(), found.begin(), found.end());
    }
    // Checked before any map is read, so an oversized world costs no map loading.
    if (placed.size() > MaxMaps) {
        fail(path, "places " + std::to_string(placed.size()) + " maps, more than the " +
                       std::to_string(MaxMaps) + " a world may");
    }

    std::vector<Placed> maps;
    // The count goes from reader to reader, so it runs on across the world file and all its maps
    // instead of starting again for each.
    std::size_t taken = reader.taken();
    for (auto& [file, position] : placed) {
        Placed& map = maps.emplace_back(Placed{file, position, {}});
        try {
            TiledMapReader next(map.map, files, taken);
            next.read(file);
            taken = next.taken();
        } catch (const std::runtime_error& error) {
            fail(path, "map " + inQuotes(file.string()) + ": " + error.what());
        }
    }
    m_maps = std::move(maps);
}

std::vector<std::size_t> TiledWorld::reached(glm::dvec2 low, glm::dvec2 high) const {
    std::vector<std::size_t> reached;
    for (std::size_t i = 0; i < m_maps.size(); ++i) {
        const TiledMap& map = m_maps[i].map;
        // Tiles may be drawn beyond their cell, so the map's rectangle is widened on every side by
        // the largest tile dimension among its grid and tilesets.
        double reach = std::max(map.tileWidth(), map.tileHeight());
        for (const TiledMap::Tileset& tileset : map.tilesets()) {
            reach = std::max({reach, double(tileset.tileWidth), double(tileset.tileHeight)});
        }
        // Map pixel (x, y) is world point (x, -y).
        const glm::dvec2 corner = m_maps[i].position;
        const glm::dvec2 size = map.pixelSize();
        // Negating y swaps the vertical ends: the map's bottom edge becomes the low one. A map at
        // (100, 50) of 320 by 160 pixels with a reach of 32 spans (68, -242) to (452, -18).
        const glm::dvec2 mapLow(corner.x - reach, -(corner.y + size.y) - reach);
        const glm::dvec2 mapHigh(corner.x + size.x + reach, -corner.y + reach);
        // Strict comparisons: rectangles that only share an edge do not count as reached.
        if (mapLow.x < high.x && low.x < mapHigh.x && mapLow.y < high.y && low.y < mapHigh.y) {
            reached.push_back(i);
        }
    }
    return reached;
}

} // namespace kelo
