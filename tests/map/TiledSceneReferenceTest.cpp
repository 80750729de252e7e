#include <kelo/map/TiledMap.hpp>
#include <kelo/map/TiledScene.hpp>
#include <kelo/map/TiledWorld.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/GlTest.hpp"

#include <gtest/gtest.h>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// kelo's pictures against the editor's own, drawn by its command-line renderer from the
// generated maps (scripts/tiled-references.sh). Where that renderer and kelo part, the rules
// below say how, and docs/maps.md why.
namespace kelo {
namespace {

namespace fs = std::filesystem;
using Map = TiledMap;

const fs::path Root = KELO_SOURCE_DIR;
const fs::path References = Root / "tests" / "assets" / "references";

// How far the layers' offsets (a group's summed in, the hidden layers' too) reach left and up,
// and right and down, in map pixels.
std::pair<glm::dvec2, glm::dvec2> offsetReach(const Map& map) {
    glm::dvec2 low(0.0), high(0.0);
    for (const Map::Layer& layer : map.layers()) {
        if (layer.kind != Map::Layer::Kind::Group) {
            low = glm::min(low, glm::dvec2(layer.offsetX, layer.offsetY));
            high = glm::max(high, glm::dvec2(layer.offsetX, layer.offsetY));
        }
    }
    return {low, high};
}

// The editor's picture is the grid's rectangle grown by the offsets' reach, tall tiles and tile
// offsets cut at its edges. Its top left corner, in map pixels.
glm::ivec2 editorCorner(const Map& map) {
    const auto grid = map.gridBounds();
    glm::dvec2 corner = (grid ? grid->first : glm::dvec2(0.0)) + offsetReach(map).first;
    // Of an infinite isometric map it draws the tiles about the map's stated height but bounds
    // them as if the chunks began at its first row: the picture is moved sideways by the rows
    // between, and what is moved past its edge is cut.
    if (map.infinite() && map.orientation() == Map::Orientation::Isometric) {
        int top = std::numeric_limits<int>::max();
        for (const Map::Layer& layer : map.layers()) {
            if (layer.kind == Map::Layer::Kind::Tiles) {
                top = std::min(top, layer.y);
            }
        }
        corner.x -= (map.height() + top) * map.tileWidth() / 2.0;
    }
    return glm::ivec2(glm::round(corner));
}

// The editor's picture's size.
glm::ivec2 editorSize(const Map& map) {
    const auto grid = map.gridBounds();
    const auto [low, high] = offsetReach(map);
    return glm::ivec2(
        glm::round((grid ? grid->second - grid->first : glm::dvec2(0.0)) + high - low));
}

// Straight RGBA in 0..1.
glm::dvec4 texel(const TextureBuffer& picture, int x, int y) {
    const unsigned char* at =
        picture.data_ptr() + (std::size_t(y) * picture.width() + std::size_t(x)) * 4;
    return glm::dvec4(at[0], at[1], at[2], at[3]) / 255.0;
}

glm::dvec4 premultiplied(glm::dvec4 colour) {
    return {glm::dvec3(colour) * colour.a, colour.a};
}

struct Comparison {
    std::size_t compared = 0; // pixels of the editor's picture that kelo's covers
    std::size_t off = 0;      // of which more than a step apart in some premultiplied channel
    std::size_t cut = 0;      // the editor's shown pixels outside kelo's picture
    std::size_t shown = 0;    // the editor's pixels that show something
};

// Each pixel of the editor's picture, whose top left corner is `editor` in map pixels, laid over
// `background` (the editor's renderer draws none), against kelo's pixel there, kelo's picture's
// corner at `kelo`; only the pixels `counted` takes, by where they lie.
Comparison compare(
    const TextureBuffer& reference, glm::ivec2 editor, const TextureBuffer& drawn, glm::ivec2 kelo,
    glm::dvec4 background,
    const std::function<bool(glm::ivec2)>& counted = [](glm::ivec2) { return true; }) {
    Comparison result;
    for (int y = 0; y < int(reference.height()); ++y) {
        for (int x = 0; x < int(reference.width()); ++x) {
            if (!counted(editor + glm::ivec2(x, y))) {
                continue;
            }
            const glm::dvec4 source = texel(reference, x, y);
            result.shown += source.a > 0 ? 1u : 0u;
            const glm::ivec2 at = editor + glm::ivec2(x, y) - kelo;
            if (at.x < 0 || at.y < 0 || at.x >= int(drawn.width()) || at.y >= int(drawn.height())) {
                result.cut += source.a > 0 ? 1u : 0u;
                continue;
            }
            // Source over, premultiplied: both pictures were premultiplied 8-bit colours before
            // their files made them straight, which at low alpha spreads one step over several.
            const glm::dvec4 under(glm::dvec3(background) * background.a, background.a);
            const glm::dvec4 want =
                glm::round((premultiplied(source) + under * (1.0 - source.a)) * 255.0);
            const glm::dvec4 got = glm::round(premultiplied(texel(drawn, at.x, at.y)) * 255.0);
            ++result.compared;
            const glm::dvec4 difference = glm::abs(want - got);
            result.off +=
                std::max({difference.r, difference.g, difference.b, difference.a}) > 1.0 ? 1u : 0u;
        }
    }
    return result;
}

glm::dvec4 backgroundOf(const Map& map) {
    const auto colour = map.background();
    return colour ? glm::dvec4(colour->red, colour->green, colour->blue, colour->alpha) / 255.0
                  : glm::dvec4(0.0);
}

struct ReferenceCase {
    std::string picture; // the editor's, under the references
    std::string file;    // the file kelo loads, under the project's root
    double within;       // the least share of pixels within a step of the editor's
    double time = 0.0;   // the map's clock, in milliseconds
    // Repeated image layers fill the editor's picture, wider than kelo's by the offsets, past
    // kelo's edges too.
    bool repeats = false;
};

void PrintTo(const ReferenceCase& row, std::ostream* out) {
    *out << row.file << " at " << row.time << " ms";
}

class TiledSceneReference : public test::GlTest,
                            public testing::WithParamInterface<ReferenceCase> {};

// The map as kelo draws it, cut to the editor's picture, is the editor's picture, from the map,
// its JSON twin and the editor's own JSON export of it.
TEST_P(TiledSceneReference, DrawsTheEditorsPicture) {
    const ReferenceCase& row = GetParam();
    const TiledMap map(Root / row.file);
    const TiledScene scene(map);
    scene.setTime(row.time);
    const TextureBuffer drawn = scene.draw(test::window());
    const TextureBuffer reference(References / row.picture, false);
    ASSERT_EQ(reference.format(), unsigned(GL_RGBA));
    EXPECT_EQ(glm::ivec2(reference.width(), reference.height()), editorSize(map));

    const Comparison result =
        compare(reference, editorCorner(map), drawn,
                glm::ivec2(int(scene.low().x), -int(scene.high().y)), backgroundOf(map));
    if (!row.repeats) {
        EXPECT_EQ(result.cut, 0u);
    }
    EXPECT_GE(double(result.compared - result.off), row.within * double(result.compared))
        << result.off << " of " << result.compared << " pixels differ";
    EXPECT_GT(result.shown, result.compared / 10); // a picture that shows little proves little
}

std::vector<ReferenceCase> referenceCases() {
    std::vector<ReferenceCase> cases;
    for (const char* name :
         {"orthogonal", "isometric", "staggered-x", "staggered-y", "hexagonal", "infinite",
          "encodings", "animated", "region-0-0", "region-1-0", "region-0-1"}) {
        // The isometric map's shade layer tints a half-transparent block, which the editor's
        // renderer lightens as if it stood over white, and the editor rounds its decor group's
        // tint and opacities to 8 bits at each step: 1% of its pixels, up to 10 steps apart.
        const double within = std::string(name) == "isometric" ? 0.985 : 0.999;
        const std::string picture = std::string(name) + ".png";
        const std::string maps = "assets/maps/" + std::string(name);
        cases.push_back({picture, maps + ".tmx", within});
        cases.push_back({picture, maps + ".tmj", within});
        cases.push_back({picture, "tests/assets/references/" + std::string(name) + ".tmj", within});
    }
    // The stagger axes and indices and render orders the generated maps do not use, tile
    // objects on every orientation, and infinite maps of every orientation.
    for (const char* name :
         {"hexagonal-y-even", "hexagonal-x-odd", "hexagonal-x-even", "staggered-y-even",
          "staggered-x-odd", "orthogonal-right-down", "orthogonal-left-up", "orthogonal-left-down",
          "orthogonal-objects", "staggered-x-objects", "staggered-y-objects", "hexagonal-objects",
          "infinite-orthogonal", "infinite-staggered", "infinite-hexagonal"}) {
        cases.push_back({std::string(name) + ".png",
                         "tests/assets/references/" + std::string(name) + ".tmx", 0.999});
    }
    // Image layers, repeated and not, and parallax, which the editor's still picture draws as
    // kelo's does, every layer at its own place; without the tiles of a fill mode, which this
    // editor's version has not.
    cases.push_back({.picture = "parallax-unfitted.png",
                     .file = "tests/assets/references/parallax-unfitted.tmx",
                     .within = 0.999,
                     .repeats = true});
    // A frame shown to the end of its duration, and one partway through the third.
    cases.push_back({"animated-100.png", "assets/maps/animated.tmx", 0.999, 100.0});
    cases.push_back({"animated-300.png", "assets/maps/animated.tmx", 0.999, 300.0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Maps, TiledSceneReference, testing::ValuesIn(referenceCases()),
                         [](const testing::TestParamInfo<ReferenceCase>& row) {
                             std::string name =
                                 row.param.file + "_" + std::to_string(int(row.param.time));
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return std::isalnum(c) == 0; }, '_');
                             return name;
                         });

class TiledWorldReference : public test::GlTest, public testing::WithParamInterface<const char*> {};

// Each map of a world, drawn where the world places it, is the editor's picture of the whole
// world there, wherever no other map's picture reaches; the editor's picture spans the maps'
// grids.
TEST_P(TiledWorldReference, DrawsEachMapWhereTheEditorDoes) {
    const std::string name = GetParam();
    const TiledWorld world(Root / "assets" / "maps" / (name + ".world"));
    const TextureBuffer reference(References / (name + ".png"), false);
    struct Drawn {
        glm::ivec2 corner; // in the world's pixels
        TextureBuffer picture;
        glm::dvec4 background;
    };
    std::vector<Drawn> drawn;
    glm::ivec2 low(std::numeric_limits<int>::max()), high(std::numeric_limits<int>::lowest());
    for (const TiledWorld::Placed& placed : world.maps()) {
        const glm::ivec2 position(glm::round(placed.position));
        const auto grid = placed.map.gridBounds();
        ASSERT_TRUE(grid);
        low = glm::min(low, position + glm::ivec2(grid->first));
        high = glm::max(high, position + glm::ivec2(grid->second));
        const TiledScene scene(placed.map);
        drawn.push_back({position + glm::ivec2(int(scene.low().x), -int(scene.high().y)),
                         scene.draw(test::window()), backgroundOf(placed.map)});
    }
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(glm::ivec2(reference.width(), reference.height()), high - low);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const auto alone = [&](glm::ivec2 point) {
            for (std::size_t j = 0; j < drawn.size(); ++j) {
                const glm::ivec2 from = drawn[j].corner;
                const glm::ivec2 to =
                    from + glm::ivec2(drawn[j].picture.width(), drawn[j].picture.height());
                if (j != i && glm::all(glm::greaterThanEqual(point, from)) &&
                    glm::all(glm::lessThan(point, to))) {
                    return false;
                }
            }
            return true;
        };
        const Comparison result =
            compare(reference, low, drawn[i].picture, drawn[i].corner, drawn[i].background, alone);
        EXPECT_GT(result.compared,
                  std::size_t{drawn[i].picture.width()} * drawn[i].picture.height() / 2);
        EXPECT_EQ(result.off, 0u) << "map " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Worlds, TiledWorldReference, testing::Values("regions", "world"));

} // namespace
} // namespace kelo
