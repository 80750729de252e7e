#include <kelo/texture/TextureBuffer.hpp>

#include "support/Child.hpp"
#include "support/GlTest.hpp"
#include "support/XClient.hpp"

#include <X11/keysym.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;

constexpr int side = 360; // the explorer's window

/// A cube of the demo's map as the map's rules place it: the centre of its top face in window
/// pixels of the first frame, x right and y down.
struct Cube {
    int column, row;
    glm::vec2 face;
};

std::vector<Cube> mapCubes() {
    std::vector<Cube> cubes;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            const int value = std::max(row, column);
            if (value != 0) {
                const int x = 180 + 16 * (column - row);
                const int y = 45 + 8 * (column + row) + 16 * (value - 3);
                cubes.push_back(
                    {column, row, {static_cast<float>(x + 16), static_cast<float>(side - y - 24)}});
            }
        }
    }
    return cubes;
}

const std::vector<Cube>& cubes() {
    static const std::vector<Cube> all = mapCubes();
    return all;
}

/// What a click at `pixel` of the first frame must print: the cube whose top face diamond (16
/// across and 8 up from its centre) holds it, the one drawn later, lower on the screen, where two
/// do.
std::string expectedLine(const glm::vec2& pixel) {
    const Cube* found = nullptr;
    for (const Cube& cube : cubes()) {
        const glm::vec2 d = glm::abs(pixel - cube.face);
        if (d.x / 16.0f + d.y / 8.0f <= 1.0f && (!found || cube.face.y >= found->face.y)) {
            found = &cube;
        }
    }
    return found ? "cell " + std::to_string(found->column) + " " + std::to_string(found->row)
                 : "cell none";
}

const Cube& cubeAt(int column, int row) {
    return *std::ranges::find_if(
        cubes(), [&](const Cube& cube) { return cube.column == column && cube.row == row; });
}

/// The explorer run in a folder of its own, where its screenshots go, with the project's assets;
/// its window moved clear of the corner where the other test programs open theirs.
class ExplorerTest : public testing::Test {
protected:
    void SetUp() override {
        if (test::window().headless()) {
            GTEST_SKIP() << test::NeedsXServer;
        }
        std::string pattern = (fs::temp_directory_path() / "kelo-explorer-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        fs::create_directory_symlink(KELO_SOURCE_DIR "/assets", m_folder / "assets");
        m_child.emplace(std::vector<std::string>{KELO_EXPLORER}, m_folder);
        ASSERT_TRUE(test::eventually(test::patience, [&] {
            m_id = m_x.findWindow(m_child->pid()).value_or(0);
            return m_id != 0;
        }));
        m_x.moveWindow(m_id, 800, 400);
        m_x.focus(m_id);
    }

    void TearDown() override {
        m_child.reset();
        fs::remove_all(m_folder);
    }

    /// Acts, then waits for the explorer to have written `lines` more lines than before.
    template <typename Action>
    void expectLines(Action action, const std::vector<std::string>& lines) {
        std::string expected = m_child->out();
        for (const std::string& line : lines) {
            expected += line + "\n";
        }
        action();
        EXPECT_TRUE(test::eventually(test::patience,
                                     [&] { return m_child->out().size() >= expected.size(); }));
        EXPECT_EQ(m_child->out(), expected);
    }

    void click(const glm::vec2& pixel) {
        expectLines([&] { m_x.click(m_id, static_cast<int>(pixel.x), static_cast<int>(pixel.y)); },
                    {expectedLine(m_pixelToFirstFrame(pixel))});
    }

    test::XClient m_x;
    fs::path m_folder;
    std::optional<test::Child> m_child;
    unsigned long m_id = 0;
    // Where a pixel of the current frame showed in the first.
    std::function<glm::vec2(const glm::vec2&)> m_pixelToFirstFrame = [](const glm::vec2& p) {
        return p;
    };
};

TEST_F(ExplorerTest, AClickNamesTheCubeWhoseTopFaceIsUnderItOrNone) {
    std::vector<glm::vec2> points;
    // Each top face's centre, and points just inside and just outside its corners: every cube,
    // the sky, side faces.
    for (const auto& [column, row] : {std::pair{9, 9}, {9, 0}, {0, 9}, {1, 0}, {5, 3}, {4, 7}}) {
        const glm::vec2 face = cubeAt(column, row).face;
        points.push_back(face);
        for (const glm::vec2& corner : {glm::vec2(16, 0), {-16, 0}, {0, 8}, {0, -8}}) {
            points.push_back(face + corner * 0.8f);
            points.push_back(face + corner * 1.2f);
        }
        points.push_back(face + glm::vec2(0, 16)); // the cube's side faces, on screen below
    }
    points.push_back({5, 5});
    for (const glm::vec2& point : points) {
        click(point);
    }
    EXPECT_NE(m_child->out().find("cell none"), std::string::npos);
    expectLines([&] { m_x.tap(XK_Escape); }, {});
    const test::ChildResult result = m_child->wait(test::patience);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
}

TEST_F(ExplorerTest, F12SavesTheDemosPictureUnderANewNumberEachTime) {
    click(cubeAt(5, 3).face); // once the first frame is drawn
    expectLines([&] { m_x.tap(XK_F12); }, {"saved explorer-1.png"});
    expectLines([&] { m_x.tap(XK_F12); }, {"saved explorer-2.png"});

    const TextureBuffer saved(m_folder / "explorer-1.png", false);
    const TextureBuffer demo(fs::path(KELO_SOURCE_DIR) / "docs" / "isometric.png", false);
    ASSERT_EQ(saved.width(), demo.width());
    ASSERT_EQ(saved.height(), demo.height());
    ASSERT_EQ(saved.format(), demo.format());
    const std::size_t size =
        std::size_t{saved.width()} * saved.height() * TextureBuffer::BytePerPixel(saved.format());
    EXPECT_TRUE(std::equal(saved.data_ptr(), saved.data_ptr() + size, demo.data_ptr()));
    EXPECT_TRUE(fs::exists(m_folder / "explorer-2.png"));

    m_x.requestClose(m_id);
    const test::ChildResult result = m_child->wait(test::patience);
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST_F(ExplorerTest, ArrowsPanByAStepAndTheWheelZoomsAboutTheCursor) {
    click(cubeAt(5, 3).face);
    // Right: the view goes right, the picture 32 pixels left.
    m_x.tap(XK_Right);
    m_pixelToFirstFrame = [](const glm::vec2& p) { return p + glm::vec2(32, 0); };
    click(cubeAt(5, 3).face - glm::vec2(32, 0));
    click(cubeAt(4, 7).face - glm::vec2(32, 0));
    m_x.tap(XK_Up);
    m_pixelToFirstFrame = [](const glm::vec2& p) { return p + glm::vec2(32, -32); };
    click(cubeAt(9, 9).face - glm::vec2(32, -32));

    // One notch in about the cursor: what was d from it is now 1.25 d from it.
    const glm::vec2 cursor = cubeAt(6, 6).face - glm::vec2(32, -32);
    m_x.movePointer(m_id, static_cast<int>(cursor.x), static_cast<int>(cursor.y));
    m_x.button(4, true);
    m_x.button(4, false);
    m_pixelToFirstFrame = [cursor](const glm::vec2& p) {
        return cursor + (p - cursor) / 1.25f + glm::vec2(32, -32);
    };
    for (const auto& [column, row] : {std::pair{6, 6}, {5, 3}, {8, 4}, {3, 8}}) {
        click(cursor + (cubeAt(column, row).face - glm::vec2(32, -32) - cursor) * 1.25f);
    }
    expectLines([&] { m_x.tap(XK_Escape); }, {});
    EXPECT_EQ(m_child->wait(test::patience).status, 0);
}

TEST_F(ExplorerTest, AfterAResizeTheMapKeepsItsCentreAndItsScale) {
    click(cubeAt(5, 3).face);
    m_x.resizeWindow(m_id, 480, 420);
    // The centre, (180, 180), is now at (240, 210).
    m_pixelToFirstFrame = [](const glm::vec2& p) { return p - glm::vec2(60, 30); };
    for (const auto& [column, row] : {std::pair{5, 3}, {9, 9}, {0, 9}, {9, 0}}) {
        click(cubeAt(column, row).face + glm::vec2(60, 30));
        click(cubeAt(column, row).face + glm::vec2(60 + 14, 30));
    }
    expectLines([&] { m_x.tap(XK_F12); }, {"saved explorer-1.png"});
    const TextureBuffer saved(m_folder / "explorer-1.png", false);
    EXPECT_EQ(saved.width(), 480u);
    EXPECT_EQ(saved.height(), 420u);
    expectLines([&] { m_x.tap(XK_Escape); }, {});
    EXPECT_EQ(m_child->wait(test::patience).status, 0);
}

} // namespace
} // namespace kelo
