/*
 * Checks that a TiledWorld places its maps where the world file says, finds the ones a view
 * reaches and refuses bad input. The placing and culling tests read worlds from the repository's
 * map folder and compare order, file and position. The refusal rows give load() a reader that
 * serves their text for one path and the disk for others, so no bad world has to lie in that
 * folder. The last test writes its worlds to a temporary folder, because a pattern is matched
 * against a folder's real files.
 */
#include <kelo/map/TiledWorld.hpp>

#include <kelo/map/TiledMap.hpp>

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;

const fs::path Maps = fs::path(KELO_SOURCE_DIR) / "assets" / "maps";

// Binary mode keeps the bytes as they are on disk. The exception's wording counts: the MissingMap
// row expects it at the end of the world's own message.
std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error(path.string() + ": no such file");
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TiledWorld, ListedMapsArePlacedWhereTheWorldSaysInEitherFormat) {
    const TiledWorld world(Maps / "world.world");
    ASSERT_EQ(world.maps().size(), 3u);
    const std::vector<std::pair<const char*, glm::dvec2>> expected{
        {"orthogonal.tmx", {0, 0}}, {"encodings.tmj", {384, 64}}, {"staggered-y.tmx", {0, 288}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TiledWorld::Placed& placed = world.maps()[i];
        EXPECT_EQ(placed.file, Maps / expected[i].first);
        EXPECT_EQ(placed.position, expected[i].second);
        // A map read through the world has to equal the same file read on its own, whether .tmx or
        // .tmj.
        EXPECT_EQ(placed.map.layers(), TiledMap(Maps / expected[i].first).layers());
    }
}

TEST(TiledWorld, APatternPlacesTheMapsItsExpressionMatchesByTheirNumbers) {
    const TiledWorld world(Maps / "regions.world");
    ASSERT_EQ(world.maps().size(), 3u); // the JSON twins do not match
    // The first number in a name steps x by 128 and the second steps y by 96, so region-1-0 lands
    // at (128, 0).
    const std::vector<std::pair<const char*, glm::dvec2>> expected{
        {"region-0-0.tmx", {0, 0}}, {"region-0-1.tmx", {0, 96}}, {"region-1-0.tmx", {128, 0}}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(world.maps()[i].file, Maps / expected[i].first);
        EXPECT_EQ(world.maps()[i].position, expected[i].second);
    }
}

struct ViewCase {
    const char* name;
    glm::dvec2 low, high; // world points: map pixel (x, y) is (x, -y)
    // Indices into maps(), so they follow the order in the world file.
    std::vector<std::size_t> reached;
};

class TiledWorldCulling : public testing::TestWithParam<ViewCase> {};

// The maps lie at (0, 0) 384 × 288, (384, 64) 224 × 160 and (0, 288) 608 × 208; each reaches one
// tile past its grid: 48 pixels for the first, 32 for the second.
TEST_P(TiledWorldCulling, KeepsTheMapsTheViewReaches) {
    // Static, so that the rows share one reading of the world.
    static const TiledWorld world(Maps / "world.world");
    EXPECT_EQ(world.reached(GetParam().low, GetParam().high), GetParam().reached);
}

// WithinATileOfTheFirst spans x 400 to 405 and map y 10 to 20: past the first grid's edge at 384
// but short of 384 + 48 = 432, so map 0 is reached. Map 1 starts at y 64, and even a tile of 32
// above that is 32, below the view.
INSTANTIATE_TEST_SUITE_P(
    Views, TiledWorldCulling,
    testing::Values(ViewCase{"Everything", {-1000, -1000}, {1000, 1000}, {0, 1, 2}},
                    ViewCase{"TopLeft", {10, -100}, {100, -10}, {0}},
                    ViewCase{"RightOfTheFirst", {500, -200}, {550, -150}, {1}},
                    ViewCase{"Bottom", {100, -450}, {300, -400}, {2}},
                    ViewCase{"WithinATileOfTheFirst", {400, -20}, {405, -10}, {0}},
                    ViewCase{"FarAway", {5000, 5000}, {6000, 6000}, {}}),
    test::caseName<ViewCase>);

struct BadWorld {
    const char* name;
    std::string world;
    const char* message; // after "WORLD: "
};

class TiledWorldRefuses : public testing::TestWithParam<BadWorld> {};

TEST_P(TiledWorldRefuses, NamingTheWorldAndKeepsTheWorldItHeld) {
    // Holds three maps beforehand, so that the count at the end shows a failed load left them in
    // place.
    TiledWorld world(Maps / "regions.world");
    const fs::path path = Maps / "test.world";
    const auto read = [&](const fs::path& file) {
        return file == path ? GetParam().world : textOf(file);
    };
    try {
        world.load(path, {.texts = read});
        FAIL() << "loaded";
    } catch (const std::runtime_error& error) {
        const std::string message = error.what();
        // A match at position 0 means "starts with", so a row may give only the beginning of a
        // message, as BadMap does.
        EXPECT_EQ(message.rfind(path.string() + ": " + GetParam().message, 0), 0u) << message;
    }
    EXPECT_EQ(world.maps().size(), 3u);
}

// In BadJson the second line has its stray brace in column 16, after two spaces and the 13
// characters up to the blank behind the colon. PatternFromAReader needs the R"x( delimiter, since
// its expression holds a parenthesis followed by a quote, which would end a plain raw string.
INSTANTIATE_TEST_SUITE_P(
    Input, TiledWorldRefuses,
    testing::Values(
        BadWorld{"BadJson", "{\"maps\": [\n  {\"fileName\": }]}", "bad JSON at line 2, column 16"},
        BadWorld{"NoObject", "[]", "the world is no object"},
        BadWorld{"MapsNoArray", R"({"maps": {}})", "\"maps\" is not an array"},
        BadWorld{"NoFileName", R"({"maps": [{"x": 0}]})", "map 0 has no string \"fileName\""},
        BadWorld{"PositionOfText", R"({"maps": [{"fileName": "orthogonal.tmx", "x": "0"}]})",
                 "map 0 has no number \"x\""},
        BadWorld{"MissingMap", R"({"maps": [{"fileName": "absent.tmx"}]})",
                 "map \"" KELO_SOURCE_DIR "/assets/maps/absent.tmx\": " KELO_SOURCE_DIR
                 "/assets/maps/absent.tmx: no such file"},
        BadWorld{"BadMap", R"({"maps": [{"fileName": "blocks.tsx"}]})", "map \""},
        BadWorld{"FarAway", R"({"maps": [{"fileName": "orthogonal.tmx", "x": 1e9}]})",
                 "map 0: \"x\" lies past the 16777216 pixels"},
        BadWorld{"PatternFromAReader", R"x({"patterns": [{"regexp": "a(\\d)(\\d)"}]})x",
                 "a pattern lists the world's folder, which only the file system can"}),
    test::caseName<BadWorld>);

TEST(TiledWorld, RefusesABadExpressionAndMapsPastTheRoot) {
    const fs::path folder = fs::temp_directory_path() / "kelo-world-test";
    fs::create_directories(folder);
    // Returns the refusal's message, or an empty string if the world loads; the searches below
    // then find nothing and fail.
    const auto refusal = [&](const std::string& world, const TiledMap::Files& files) {
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the world is read.
        std::ofstream(folder / "test.world") << world;
        try {
            TiledWorld(folder / "test.world", files);
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_NE(refusal(R"x({"patterns": [{"regexp": "(["}]})x", {}).find("is no regular expression"),
              std::string::npos);
    // The map named here exists, so the refusal comes from the root and not from a missing file.
    const std::string outside =
        refusal(R"({"maps": [{"fileName": ")" + (Maps / "orthogonal.tmx").string() + "\"}]}",
                {.root = folder});
    EXPECT_NE(outside.find("is outside the root folder"), std::string::npos) << outside;
    fs::remove_all(folder);
}

} // namespace
} // namespace kelo
