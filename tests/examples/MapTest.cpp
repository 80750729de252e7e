#include "map/Map.hpp"

#include <kelo/engine/GraphicEngine.hpp>

#include "support/GlTest.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb walkerRed{220, 40, 40};
constexpr Rgb crown{30, 120, 50}; // the right half of a tree's crown
constexpr Rgb sand{220, 200, 120};

Rgb pixel(int x, int y) {
    std::array<unsigned char, 4> bytes{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return {bytes[0], bytes[1], bytes[2]};
}

struct Meeting {
    const char* name;
    int treeRow;      // the row of the tree the first walker meets, beside its own
    int offset;       // the walker's column then, from the tree's
    int sampleHeight; // a pixel above the walker's feet where the walker and the tree overlap
    Rgb expected;
};

class MapTest : public kelo::test::GlTest, public testing::WithParamInterface<Meeting> {};

// The first walker, red, stands one column past a tree of the row in front of its own, or one
// column short of a tree of the row behind; the view follows it, its body's centre near the
// middle of the window, a little behind as the view catches up. Where they overlap, the nearer
// of the two shows, and the walker's head and the sand under its feet show either way.
TEST_P(MapTest, WeavesTheWalkersAmongTheTreesByTheIsometricOrder) {
    const Meeting meeting = GetParam();
    int column = static_cast<int>(Map::LeaderStart) + 1;
    while (Map::tile(column - meeting.offset, meeting.treeRow) != Map::Tree) {
        ++column;
    }
    ASSERT_LT(column, Map::Side);
    const double seconds = (static_cast<float>(column) - Map::LeaderStart) / Map::Speed;

    Map map(360.0f, 360.0f);
    kelo::GraphicEngine engine(kelo::test::window());
    map.show(engine);
    for (int frame = 0; frame < 4; ++frame) {
        map.advance(seconds / 4.0);
        engine.step();
    }

    const glm::vec2 feet = Map::place(static_cast<float>(column), Map::LeaderRow) +
                           glm::vec2(16.0f, 24.0f) - map.viewPosition();
    const int x = static_cast<int>(feet.x);
    const int y = static_cast<int>(feet.y);
    ASSERT_NEAR(x, 180, 16) << "the view follows the walker";
    EXPECT_EQ(pixel(x, y + meeting.sampleHeight), meeting.expected);
    EXPECT_EQ(pixel(x, y + 10), walkerRed);
    EXPECT_EQ(pixel(x - 12, y), sand);
}

INSTANTIATE_TEST_SUITE_P(
    Meetings, MapTest,
    testing::Values(Meeting{"BehindATreeOfTheRowInFront", 1, 1, 3, crown},
                    Meeting{"InFrontOfATreeOfTheRowBehind", 3, -1, 6, walkerRed}),
    [](const testing::TestParamInfo<Meeting>& meeting) { return std::string(meeting.param.name); });

class MapCrowd : public kelo::test::GlTest {};

// The crowd key's walkers join the walkers among the trees and leave again: more walkers show
// while it walks, and once it is gone the frame is the one before it came.
TEST_F(MapCrowd, SpawnsAThousandMoreWalkersAndDespawnsThem) {
    Map map(360.0f, 360.0f);
    kelo::GraphicEngine engine(kelo::test::window());
    map.show(engine);
    map.advance(1.0);
    const auto frame = [&] {
        engine.step();
        std::vector<Rgb> pixels;
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 360; ++x) {
                pixels.push_back(pixel(x, y));
            }
        }
        return pixels;
    };
    // Pixels of the walkers' bodies, in any of their four colours.
    const auto walking = [](const std::vector<Rgb>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(), [](const Rgb& colour) {
            return colour == walkerRed || colour == Rgb{40, 60, 220} ||
                   colour == Rgb{240, 200, 30} || colour == Rgb{250, 250, 250};
        });
    };
    const std::vector<Rgb> alone = frame();
    map.toggleCrowd();
    EXPECT_EQ(map.walkers(), Map::Walkers + Map::Crowd);
    const std::vector<Rgb> crowded = frame();
    EXPECT_GT(walking(crowded), walking(alone) + 100);
    map.toggleCrowd();
    EXPECT_EQ(map.walkers(), Map::Walkers);
    EXPECT_TRUE(frame() == alone);
}

} // namespace
