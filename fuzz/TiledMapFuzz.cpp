// Feeds arbitrary bytes to TiledMap::load as a map and the tileset files it names, TMX or JSON as
// their texts say: the input is the map's text, then each tileset's text, NUL apart; the n-th
// distinct tileset file the map asks for gets the n-th. Pictures are the real ones under
// assets/maps. Each load must either throw std::runtime_error or give a map whose layers hold the
// cells their size says, every one of a tileset, every tile's picture rectangle inside its picture.

#include <kelo/map/TiledMap.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void checkTile(const kelo::TiledMap& map, std::uint32_t gid) {
    const kelo::TiledMap::Tileset* tileset = map.tileset(gid);
    check(tileset != nullptr, "a gid of no tileset was kept");
    const auto [picture, rect] =
        tileset->picture((gid & ~kelo::TiledMap::FlipMask) - tileset->firstGid);
    check(rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
              std::int64_t{rect.x} + rect.width <= std::int64_t{picture->width()} &&
              std::int64_t{rect.y} + rect.height <= std::int64_t{picture->height()},
          "a tile's rectangle leaves its picture");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> documents;
    for (std::size_t start = 0;;) {
        const std::size_t end = input.find('\0', start);
        documents.emplace_back(input.substr(start, end - start));
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    const std::filesystem::path mapPath = std::filesystem::path(KELO_MAPS_DIR) / "fuzz.tmx";
    std::map<std::filesystem::path, std::size_t> named;
    const auto read = [&](const std::filesystem::path& path) -> std::string {
        if (path == mapPath) {
            return documents[0];
        }
        const std::size_t index = named.emplace(path, named.size() + 1).first->second;
        if (index >= documents.size()) {
            throw std::runtime_error(path.string() + ": no such file");
        }
        return documents[index];
    };

    kelo::TiledMap map;
    try {
        map.load(mapPath, read);
    } catch (const std::runtime_error&) {
        check(map.layers().empty() && map.tilesets().empty(), "a failed load changed the map");
        return 0;
    }
    for (const kelo::TiledMap::Layer& layer : map.layers()) {
        check(layer.cells.size() ==
                  static_cast<std::size_t>(layer.width) * static_cast<std::size_t>(layer.height),
              "a layer's cells do not match its size");
        check(layer.cells.size() <= kelo::TiledMap::MaxLayerCells, "a layer over the limit");
        for (const std::uint32_t gid : layer.cells) {
            if (gid != 0) {
                checkTile(map, gid);
            }
        }
        for (const kelo::TiledMap::Object& object : layer.objects) {
            if (object.gid != 0) {
                checkTile(map, object.gid);
            }
        }
    }
    return 0;
}
