#include "map/Map.hpp"

#include <kelo/engine/GraphicEngine.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rgb = std::array<int, 3>;

constexpr Rgb walkerRed{220, 40, 40};
constexpr Rgb crown{30, 120, 50}; // the right half of a tree's crown
constexpr Rgb sand{220, 200, 120};
constexpr Rgb redLimb{165, 30, 30}; // a red walker's arms and feet
constexpr Rgb eye{40, 30, 30};
constexpr Rgb ripple{110, 160, 240};

Rgb pixel(int x, int y) {
    std::array<unsigned char, 4> bytes{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return {bytes[0], bytes[1], bytes[2]};
}

/// Shows `map` in `engine` and runs it for `seconds` in `frames` equal steps, each drawn; then
/// where the leader's feet stand in the window, the leader being at `column`.
std::pair<int, int> leaderFeet(Map& map, kelo::GraphicEngine& engine, int column, double seconds,
                               int frames) {
    map.show(engine);
    for (int frame = 0; frame < frames; ++frame) {
        map.advance(seconds / frames);
        engine.step();
    }
    const glm::vec2 feet = Map::place(static_cast<float>(column), Map::LeaderRow) +
                           glm::vec2(16.0f, 24.0f) - map.viewPosition();
    return {static_cast<int>(feet.x), static_cast<int>(feet.y)};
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
    const auto [x, y] = leaderFeet(map, engine, column, seconds, 4);
    ASSERT_NEAR(x, 180, 16) << "the view follows the walker";
    EXPECT_EQ(pixel(x, y + meeting.sampleHeight), meeting.expected);
    EXPECT_EQ(pixel(x, y + 10), walkerRed);
    EXPECT_EQ(pixel(x - 12, y), sand);
}

INSTANTIATE_TEST_SUITE_P(Meetings, MapTest,
                         testing::Values(Meeting{"BehindATreeOfTheRowInFront", 1, 1, 3, crown},
                                         Meeting{"InFrontOfATreeOfTheRowBehind", 3, -1, 6,
                                                 walkerRed}),
                         kelo::test::caseName<Meeting>);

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

namespace {

struct Stride {
    const char* name;
    bool back;    // on its way back, to the left
    int frame;    // of the walk cycle, 120 ms each at the leader's pace
    bool armHigh; // its front arm shows 14 above its feet
    bool armLow;  // and 6 above
};

class MapWalk : public kelo::test::GlTest, public testing::WithParamInterface<Stride> {};

// The leader, alone on its row, at a time when its walk shows `frame`, on its way forth or back,
// where no tree of the rows in front stands near: its eye is on the side it walks to and its
// front arm swings with the frame.
TEST_P(MapWalk, WalkersStepAsTheyGoAndFaceWhereTheyGo) {
    const Stride stride = GetParam();
    constexpr double Last = Map::Side - 1;
    double seconds = 0.0;
    int column = 0;
    for (int half = 1;; ++half) {
        seconds = half / 2.0;
        const double round = Map::LeaderStart + Map::Speed * seconds;
        const double along = std::fmod(round, 2.0 * Last);
        column = static_cast<int>(along <= Last ? along : 2.0 * Last - along);
        const double within = std::fmod(seconds * 1000.0, 480.0);
        const auto shown = static_cast<int>(within / 120.0);
        bool clear = column > 2 && column < Map::Side - 3;
        for (int c = column - 2; c <= column + 2 && clear; ++c) {
            clear = Map::tile(c, 0) != Map::Tree && Map::tile(c, 1) != Map::Tree;
        }
        // Away from a frame's boundary, which the sums of the steps could cross.
        const bool inside = std::fmod(within, 120.0) != 0.0;
        if ((along > Last) == stride.back && shown == stride.frame && clear && inside) {
            break;
        }
        ASSERT_LT(half, 2000);
    }
    Map map(360.0f, 360.0f);
    kelo::GraphicEngine engine(kelo::test::window());
    const auto [x, y] = leaderFeet(map, engine, column, seconds, 8);
    ASSERT_NEAR(x, 180, 16) << "the view follows the walker";
    EXPECT_EQ(pixel(x, y + 10), walkerRed);
    // Facing right, its eye and front arm are right of its middle; mirrored, left of it.
    const int ahead = stride.back ? -1 : 1;
    EXPECT_EQ(pixel(stride.back ? x - 2 : x + 1, y + 20), eye);
    EXPECT_EQ(pixel(stride.back ? x - 5 : x + 4, y + 14) == redLimb, stride.armHigh);
    EXPECT_EQ(pixel(stride.back ? x - 5 : x + 4, y + 6) == redLimb, stride.armLow);
    EXPECT_NE(pixel(x - 4 * ahead, y + 20), eye);
}

INSTANTIATE_TEST_SUITE_P(Strides, MapWalk,
                         testing::Values(Stride{"ForthArmUp", false, 0, true, false},
                                         Stride{"ForthArmDown", false, 2, false, true},
                                         Stride{"BackArmUp", true, 0, true, false},
                                         Stride{"BackArmDown", true, 2, false, true}),
                         kelo::test::caseName<Stride>);

// Water ripples, each pond's tiles from a phase of their own: a tenth of a second in, when tiles
// all in step would still show plain water, some show their ripples.
TEST_F(MapCrowd, WaterRipplesEachTileInItsOwnPhase) {
    Map map(360.0f, 360.0f);
    kelo::GraphicEngine engine(kelo::test::window());
    map.show(engine);
    map.advance(0.1);
    engine.step();
    int ripples = 0;
    for (int y = 0; y < 360; ++y) {
        for (int x = 0; x < 360; ++x) {
            ripples += pixel(x, y) == ripple ? 1 : 0;
        }
    }
    EXPECT_GT(ripples, 20);
}

} // namespace
