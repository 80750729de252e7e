// Feeds arbitrary bytes to TiledMap::load as a map and the tileset files it names, TMX or JSON as
// their texts say: the input is the map's text, then each tileset's text, NUL apart; the n-th
// distinct tileset file the map asks for gets the n-th. Pictures are the real ones under
// assets/maps. Each load must either throw std::runtime_error or give a map whose layers hold the
// cells their size says, every one of a tileset, every tile's picture rectangle inside its picture.
// Built with KELO_FUZZ_WORLD, the input is a project file, a world and what they name, loaded as
// a TiledWorld whose every map must hold the same.

#include <kelo/map/TiledMap.hpp>
#include <kelo/map/TiledWorld.hpp>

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

void checkMap(const kelo::TiledMap& map) {
    // What a scene computes of the grid's sizes, from sizes that may be at their limits.
    map.gridBounds();
    map.cellAt({1e6, -1e6});
    for (const kelo::TiledMap::Layer& layer : map.layers()) {
        check(layer.image.empty() == layer.imagePath.empty(),
              "an image layer's picture does not match its path");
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
    const std::filesystem::path folder(KELO_MAPS_DIR);
#ifdef KELO_FUZZ_WORLD
    // The project file, then the world, then what they name.
    const std::vector<std::filesystem::path> first{folder / "fuzz.tiled-project",
                                                   folder / "fuzz.world"};
#else
    const std::vector<std::filesystem::path> first{folder / "fuzz.tmx"};
#endif
    std::map<std::filesystem::path, std::size_t> named;
    for (const std::filesystem::path& path : first) {
        named.emplace(path, named.size());
    }
    const auto read = [&](const std::filesystem::path& path) -> std::string {
        const std::size_t index = named.emplace(path, named.size()).first->second;
        if (index >= documents.size()) {
            throw std::runtime_error(path.string() + ": no such file");
        }
        return documents[index];
    };

#ifdef KELO_FUZZ_WORLD
    kelo::TiledWorld world;
    try {
        world.load(first[1], {.texts = read, .project = first[0]});
    } catch (const std::runtime_error&) {
        check(world.maps().empty(), "a failed load changed the world");
        return 0;
    }
    for (const kelo::TiledWorld::Placed& placed : world.maps()) {
        checkMap(placed.map);
    }
    world.reached({-1e6, -1e6}, {1e6, 1e6});
#else
    kelo::TiledMap map;
    try {
        map.load(first[0], read);
    } catch (const std::runtime_error&) {
        check(map.layers().empty() && map.tilesets().empty(), "a failed load changed the map");
        return 0;
    }
    checkMap(map);
#endif
    return 0;
}
