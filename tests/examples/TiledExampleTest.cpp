/*
 * Starts the tiled program as a child process and checks its exit status, its output and the
 * pictures it saves. The expected pictures are not stored: the test loads the same map or world
 * through the engine, draws it on the test window and compares bytes. For a world, the test draws
 * the maps one by one and looks for each in the saved picture at the place it works out itself.
 * The last fixture keeps the program running under X instead, feeds it clicks, a wheel notch and
 * keys, and reads the cells it names on standard output.
 */
#include <kelo/map/TiledMap.hpp>
#include <kelo/map/TiledScene.hpp>
#include <kelo/map/TiledWorld.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/Child.hpp"
#include "support/GlTest.hpp"
#include "support/XClient.hpp"

#include <X11/keysym.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One run of the program. A row with status 0 has its picture compared, so its first argument must
// be a map file that TiledMap can load, relative to the source directory.
struct Invocation {
    const char* name;
    std::vector<std::string> arguments; // after the program; OUT names the picture to write
    int status;
    // Looked for as a substring, so the program may write more around it.
    std::string error;           // what standard error must hold
    bool withoutDisplay = false; // run with no display to open, even in a run that has one
    // Must agree with the text in the arguments: the program reads "120", while the test sets its
    // own scene to 120.0.
    double time = 0.0;           // the --time given, in milliseconds
};

class TiledExample : public test::GlTest, public testing::WithParamInterface<Invocation> {};

// The screenshot is the map's whole picture as the engine draws it, with a display or headless
// without one; a bad map is refused with its error and status 1, and nothing is written.
TEST_P(TiledExample, SavesTheWholePictureOrRefusesABadMap) {
    const Invocation& row = GetParam();
    // The process id and the row's name keep runs in parallel from writing the same picture.
    const fs::path out = fs::temp_directory_path() /
                         ("kelo-tiled-" + std::to_string(getpid()) + "-" + row.name + ".png");
    // A picture left by an earlier run would make a refused map look as if it had been written, or
    // be compared in place of a new one.
    fs::remove(out);
    std::vector<std::string> arguments{KELO_TILED};
    for (const std::string& argument : row.arguments) {
        arguments.push_back(argument == "OUT" ? out.string() : argument);
    }
    std::map<std::string, std::optional<std::string>> environment;
    if (row.withoutDisplay) {
        environment = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}};
    }
    const test::ChildResult result = test::run(arguments, KELO_SOURCE_DIR, environment, 60s);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, row.status) << result.err;
    EXPECT_NE(result.err.find(row.error), std::string::npos) << result.err;
    if (row.status != 0) {
        EXPECT_FALSE(fs::exists(out));
        return;
    }
    const TextureBuffer saved(out, false);
    // The pixels are already in memory, so the file can go before an assertion below has a chance
    // to return early.
    fs::remove(out);
    // The child is given the path relative to its working directory, the source directory; the
    // test may run elsewhere and needs the full one.
    const TiledMap map(fs::path(KELO_SOURCE_DIR) / row.arguments.at(0));
    const TiledScene scene(map);
    scene.setTime(row.time);
    const TextureBuffer drawn = scene.draw(test::window());
    // If the map looked the same at both times, the comparison below would pass even with --time
    // ignored. The picture at time 0 must therefore differ from the one at the row's time.
    if (row.time > 0.0) {
        scene.setTime(0.0);
        const TextureBuffer start = scene.draw(test::window());
        EXPECT_NE(std::memcmp(start.data_ptr(), drawn.data_ptr(),
                              std::size_t{drawn.width()} * drawn.height() * 4),
                  0)
            << "the animations moved";
    }
    // These stop the test on a mismatch because memcmp reads width × height × 4 bytes from both
    // buffers, which holds only for equal sizes and four bytes a pixel.
    ASSERT_EQ(saved.width(), drawn.width());
    ASSERT_EQ(saved.height(), drawn.height());
    ASSERT_EQ(saved.format(), unsigned{GL_RGBA});
    EXPECT_EQ(std::memcmp(saved.data_ptr(), drawn.data_ptr(),
                          std::size_t{drawn.width()} * drawn.height() * 4),
              0);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TiledExample,
    testing::Values(
        Invocation{"Isometric", {"assets/maps/isometric.tmx", "--screenshot", "OUT"}, 0, ""},
        Invocation{"Transparent", {"assets/maps/infinite.tmx", "--screenshot", "OUT"}, 0, ""},
        Invocation{
            "WithoutADisplay", {"assets/maps/isometric.tmx", "--screenshot", "OUT"}, 0, "", true},
        Invocation{"Missing",
                   {"assets/maps/absent.tmx", "--screenshot", "OUT"},
                   1,
                   "assets/maps/absent.tmx: no such file\n"},
        Invocation{"Malformed",
                   {"assets/maps/blocks.tsx", "--screenshot", "OUT"},
                   1,
                   "assets/maps/blocks.tsx: no <map> element\n"},
        Invocation{"Usage", {"assets/maps/isometric.tmx", "--picture"}, 1, "usage: tiled MAP.tmx"},
        Invocation{"WorldInAWindow",
                   {"assets/maps/world.world"},
                   1,
                   "tiled: a world is drawn with --screenshot\n"},
        Invocation{"WorldOfAMissingMap",
                   {"assets/maps/absent.world", "--screenshot", "OUT"},
                   1,
                   "assets/maps/absent.world: no such file\n"},
        Invocation{"AtATime",
                   {"assets/maps/animated.tmx", "--screenshot", "OUT", "--time", "120"},
                   0,
                   "",
                   false,
                   120.0},
        Invocation{"BadTime",
                   {"assets/maps/animated.tmx", "--screenshot", "OUT", "--time", "soon"},
                   1,
                   "tiled: --time takes milliseconds, not soon\n"}),
    test::caseName<Invocation>);

class TiledExampleWorld : public test::GlTest, public testing::WithParamInterface<const char*> {};

// Each map's picture lies in the world's where the world places it: wherever no other map's
// reaches, the pixels are that map's own.
TEST_P(TiledExampleWorld, DrawsEveryMapWhereTheWorldPlacesIt) {
    const fs::path out =
        fs::temp_directory_path() / ("kelo-tiled-world-" + std::to_string(getpid()) + ".png");
    const std::string world = std::string("assets/maps/") + GetParam();
    const test::ChildResult result =
        test::run({KELO_TILED, world, "--screenshot", out.string()}, KELO_SOURCE_DIR, {}, 60s);
    ASSERT_EQ(result.status, 0) << result.err;
    const TextureBuffer saved(out, false);
    fs::remove(out);

    // A map's own picture and where its top left pixel lies in the world, y down.
    struct Drawn {
        glm::ivec2 corner;
        TextureBuffer picture;
    };
    std::vector<Drawn> drawn;
    // Starts beyond any expected corner, low above and high below, so that the first map sets
    // both.
    glm::ivec2 low(1 << 30), high(-(1 << 30));
    const TiledWorld loaded(fs::path(KELO_SOURCE_DIR) / world);
    for (const TiledWorld::Placed& placed : loaded.maps()) {
        const TiledScene scene(placed.map);
        // The scene's y points up and the world's down, so the picture's top edge is at -high.y.
        // With low (-320, -300) and high (320, 20), a map placed at (1000, 500) has its corner at
        // (680, 480).
        const glm::ivec2 corner =
            glm::ivec2(placed.position) + glm::ivec2(scene.low().x, -scene.high().y);
        drawn.push_back({corner, scene.draw(test::window())});
        low = glm::min(low, corner);
        high = glm::max(
            high, corner + glm::ivec2(drawn.back().picture.width(), drawn.back().picture.height()));
    }
    // The saved picture must be exactly the box around the maps' pictures. This also keeps the
    // indices computed below within it, hence the assertion.
    ASSERT_EQ(glm::ivec2(saved.width(), saved.height()), high - low);
    // How many maps' pictures reach each pixel, counting their transparent pixels too. It must be
    // complete before comparing, since a later map may overlap an earlier one.
    std::vector<int> covering(std::size_t{saved.width()} * saved.height(), 0);
    for (const Drawn& map : drawn) {
        for (unsigned y = 0; y < map.picture.height(); ++y) {
            for (unsigned x = 0; x < map.picture.width(); ++x) {
                const glm::ivec2 at = map.corner - low + glm::ivec2(x, y);
                ++covering[std::size_t(at.y) * saved.width() + std::size_t(at.x)];
            }
        }
    }
    std::size_t compared = 0, off = 0;
    for (const Drawn& map : drawn) {
        for (unsigned y = 0; y < map.picture.height(); ++y) {
            for (unsigned x = 0; x < map.picture.width(); ++x) {
                // With corner (100, 40) and low (-20, 0), the map's pixel (3, 2) is at (123, 42);
                // in a picture 800 wide that is index 33723, whose bytes start at 134892.
                const glm::ivec2 at = map.corner - low + glm::ivec2(x, y);
                const std::size_t i = std::size_t(at.y) * saved.width() + std::size_t(at.x);
                // Where pictures overlap, the result depends on how they are blended, so neither
                // map's own pixel can be expected.
                if (covering[i] != 1) {
                    continue;
                }
                ++compared;
                off += std::memcmp(saved.data_ptr() + i * 4,
                                   map.picture.data_ptr() +
                                       (std::size_t{y} * map.picture.width() + x) * 4,
                                   4) != 0;
            }
        }
    }
    EXPECT_EQ(off, 0u) << "of " << compared;
    // Finding no difference proves little if few pixels were compared: more than half must belong
    // to one map alone.
    EXPECT_GT(compared, covering.size() / 2);
}

INSTANTIATE_TEST_SUITE_P(Worlds, TiledExampleWorld,
                         testing::Values("world.world", "regions.world"));

/// The example on the isometric map, driven through X: its 800 × 600 window moved clear of the
/// corner where the other test programs open theirs.
class TiledExampleWindow : public test::GlTest {
protected:
    void SetUp() override {
        if (test::window().headless()) {
            GTEST_SKIP() << test::NeedsXServer;
        }
        // Started here and not with the fixture, so that a skipped test launches no program.
        m_child.emplace(std::vector<std::string>{KELO_TILED, "assets/maps/isometric.tmx"},
                        KELO_SOURCE_DIR);
        ASSERT_TRUE(test::eventually(test::patience, [&] {
            // The window appears some time after the process starts; 0 stands for not found yet
            // and keeps the wait going.
            m_id = m_x.findWindow(m_child->pid()).value_or(0);
            return m_id != 0;
        }));
        m_x.moveWindow(m_id, 400, 400);
        m_x.focus(m_id);
    }

    /// Clicks window pixel `pixel` (y down) and expects the line naming `cell`.
    void click(glm::vec2 pixel, glm::ivec2 cell) {
        // Taken before the click: the whole output so far plus one line, so a stray or repeated
        // line fails too.
        const std::string expected =
            m_child->out() + "cell " + std::to_string(cell.x) + " " + std::to_string(cell.y) + "\n";
        m_x.click(m_id, int(std::lround(pixel.x)), int(std::lround(pixel.y)));
        // Waits for the length, not the text, so that a wrong cell of the same length fails at
        // once in the comparison below, which shows both.
        EXPECT_TRUE(test::eventually(test::patience,
                                     [&] { return m_child->out().size() >= expected.size(); }));
        EXPECT_EQ(m_child->out(), expected);
    }

    // Declared before the scene, which is built from it: members are initialised in this order.
    const TiledMap m_map{fs::path(KELO_SOURCE_DIR) / "assets" / "maps" / "isometric.tmx"};
    const TiledScene m_scene{m_map};
    test::XClient m_x;
    std::optional<test::Child> m_child;
    unsigned long m_id = 0;
};

// The first frame shows the picture's middle at the window's; a click names the cell under it,
// an arrow pans by 32 pixels and a notch of the wheel zooms by 1.25 about the cursor. The clicks
// aim at diamonds' centres, far from any edge.
TEST_F(TiledExampleWindow, ClicksNameTheCellUnderThePointerAsThePictureMoves) {
    const glm::vec2 middle = (m_scene.low() + m_scene.high()) / 2.0f;
    const glm::vec2 window(800, 600);
    // Where the centre of a cell's diamond shows in the first frame, y down.
    const auto shown = [&](glm::ivec2 cell) {
        // Half of a 64 × 32 diamond, from the corner of its box to its centre.
        const glm::vec2 centre = glm::vec2(m_map.cellCorner(cell.x, cell.y)) + glm::vec2(32, 16);
        const glm::vec2 world(centre.x, -centre.y);
        // A centre 64 to the right of the picture's middle and 32 above it shows at (400 + 64, 300
        // - 32) = (464, 268).
        return window / 2.0f + glm::vec2(world.x - middle.x, middle.y - world.y);
    };
    // Cells such as (9, 0) and (0, 9) would expose a swap of column and row.
    const std::vector<glm::ivec2> cells{{0, 0}, {9, 0}, {0, 9}, {9, 9}, {4, 5}, {7, 2}};
    for (const glm::ivec2 cell : cells) {
        click(shown(cell), cell);
    }
    const glm::vec2 cursor = shown({4, 5});
    // The last click left the pointer on another cell, and the zoom's fixed point is wherever the
    // pointer is.
    m_x.movePointer(m_id, int(std::lround(cursor.x)), int(std::lround(cursor.y)));
    // X reports a notch of the wheel upwards as a press and release of button 4.
    m_x.button(4, true);
    m_x.button(4, false);
    // Where a cell's centre shows now.
    const auto zoomed = [&](glm::ivec2 cell) { return cursor + (shown(cell) - cursor) * 1.25f; };
    for (const glm::ivec2 cell : cells) {
        click(zoomed(cell), cell);
    }
    m_x.tap(XK_Right);
    for (const glm::ivec2 cell : cells) {
        // The view moves right, so the picture shifts left. The 32 is taken off after the zoom
        // because the pan is in window pixels, not scaled by 1.25.
        click(zoomed(cell) - glm::vec2(32, 0), cell);
    }
    m_x.tap(XK_Escape);
    const test::ChildResult result = m_child->wait(test::patience);
    EXPECT_EQ(result.status, 0) << result.err;
}

} // namespace
} // namespace kelo
