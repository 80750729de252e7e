#include "support/CaseName.hpp"
#include "support/Child.hpp"
#include "support/GlTest.hpp"
#include "support/XClient.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace kelo {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> program = {KELO_ISOMETRIC};

/// The progress lines of a whole run, in order.
const std::vector<std::string> progress = {"Window Inited\n",       "Group Inited\n",
                                           "Images 1 Inited\n",     "Images 2 Inited\n",
                                           "Render Loop Begin !\n", "Render Loop End !\n"};

/// The first `count` progress lines.
std::string progressLines(std::size_t count) {
    std::string lines;
    for (std::size_t i = 0; i < count; ++i) {
        lines += progress[i];
    }
    return lines;
}

/// A frame count as the title shows it: bare decimal digits of a positive number.
bool isCount(const std::string& text) {
    return !text.empty() && text[0] != '0' &&
           std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isdigit(c) != 0; });
}

/// How standard error ends the run: a fixed message, or a prefix then the driver's log.
enum class Report { Exact, CompileLog, LinkLog };

/// One way to break the run and how the program must report it.
struct Failure {
    std::string name;
    std::string file;                   ///< under the project root; empty to break nothing
    std::optional<std::string> content; ///< the file's new text, or nothing to remove it
    bool display = true;
    std::size_t lines = 0; ///< progress lines written before the failure
    Report report = Report::Exact;
    std::string message; ///< the whole of standard error but the line end, for Report::Exact
};

/// Runs the program in a temporary copy of the project root, its assets broken as each case says.
class IsometricFailure : public testing::TestWithParam<Failure> {
protected:
    void SetUp() override {
        if (test::onCoreContext()) {
            GTEST_SKIP() << "the demo makes its own context, without hints, on either run";
        }
        if (GetParam().display && test::window().headless()) {
            GTEST_SKIP() << test::NeedsXServer;
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelo-isometric-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        std::filesystem::copy(KELO_SOURCE_DIR "/assets", m_root / "assets",
                              std::filesystem::copy_options::recursive);
    }

    void TearDown() override { std::filesystem::remove_all(m_root); }

    std::filesystem::path m_root;
};

TEST_P(IsometricFailure, StopsAfterTheStepsThatSucceededWithItsMessageAndStatusOne) {
    const Failure& failure = GetParam();
    if (!failure.file.empty()) {
        const std::filesystem::path file = m_root / failure.file;
        if (failure.content) {
            std::ofstream(file) << *failure.content;
        } else {
            ASSERT_TRUE(std::filesystem::remove(file));
        }
    }
    std::map<std::string, std::optional<std::string>> environment;
    if (!failure.display) {
        environment = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}};
    }

    const auto result = test::run(program, m_root, environment, 60s);

    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, progressLines(failure.lines));
    if (failure.report == Report::Exact) {
        EXPECT_EQ(result.err, failure.message + "\n");
    } else {
        // The log is the driver's own text; only its being an error report is ours to check.
        const std::string prefix =
            failure.report == Report::CompileLog
                ? std::filesystem::canonical(m_root / failure.file).string() + " : \n "
                : "Unknow : \n";
        ASSERT_TRUE(result.err.starts_with(prefix)) << result.err;
        const std::string log = result.err.substr(prefix.size());
        EXPECT_NE(log.find("error"), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with("\n")) << log;
    }
    EXPECT_EQ(result.status, 1);
}

Failure missing(const std::string& name, const std::string& file, std::size_t lines,
                const std::string& message) {
    return {name, file, std::nullopt, true, lines, Report::Exact, message};
}

// In the order the program meets them: the image shaders while the groups are built, the
// pictures with the scene, the compositing shaders with the engine.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsometricFailure,
    testing::Values(
        Failure{"NoDisplay", "", std::nullopt, false, 0, Report::Exact, "Cannot initialize GLFW."},
        missing("ImageVertexShaderMissing", "assets/shaders/Image-Instanced-Fat.vert", 1,
                "Can't open : assets/shaders/Image-Instanced-Fat.vert"),
        missing("ImageFragmentShaderMissing", "assets/shaders/Texture-Fat.frag", 1,
                "Can't open : assets/shaders/Texture-Fat.frag"),
        Failure{"ImageFragmentShaderDoesNotCompile", "assets/shaders/Texture-Fat.frag",
                "#version 330 core\n\nout vec4 fragColor;\n\nvoid main() { fragColor = colour; }\n",
                true, 1, Report::CompileLog, ""},
        missing("RedPictureMissing", "assets/textures/Cube_Red.png", 2,
                "Cannot load file : \"assets/textures/Cube_Red.png\""),
        missing("GreenPictureMissing", "assets/textures/Cube_Green.png", 2,
                "Cannot load file : \"assets/textures/Cube_Green.png\""),
        missing("BluePictureMissing", "assets/textures/Cube_Blue.png", 2,
                "Cannot load file : \"assets/textures/Cube_Blue.png\""),
        missing("YellowPictureMissing", "assets/textures/Cube_Yellow.png", 2,
                "Cannot load file : \"assets/textures/Cube_Yellow.png\""),
        Failure{"BluePictureIsText", "assets/textures/Cube_Blue.png", "not a picture\n", true, 2,
                Report::Exact, "File is NULL : \"assets/textures/Cube_Blue.png\""},
        missing("WhitePictureMissing", "assets/textures/Cube_White.png", 3,
                "Cannot load file : \"assets/textures/Cube_White.png\""),
        missing("CompositingVertexShaderMissing", "assets/shaders/FrameBuffer-Instanced.vert", 4,
                "Can't open : assets/shaders/FrameBuffer-Instanced.vert"),
        missing("CompositingFragmentShaderMissing", "assets/shaders/FrameBuffer-Instanced.frag", 4,
                "Can't open : assets/shaders/FrameBuffer-Instanced.frag"),
        Failure{"CompositingShadersDoNotLink", "assets/shaders/FrameBuffer-Instanced.frag",
                "#version 400 core\n\nout vec4 fragColor;\n\nvoid colour() { fragColor = "
                "vec4(1.0); }\n",
                true, 4, Report::LinkLog, ""}),
    test::caseName<Failure>);

/// When the window is asked to close.
enum class Moment { WindowAppears, LoopBegins, TitleCounts };

/// A moment at which to ask the running program to close its window.
struct Close {
    std::string name;
    Moment moment;
};

class IsometricClose : public testing::TestWithParam<Close> {};

TEST_P(IsometricClose, EndsTheRunCleanlyWhenAskedToCloseAtAnyMoment) {
    if (test::onCoreContext()) {
        GTEST_SKIP() << "the demo makes its own context, without hints, on either run";
    }
    if (test::window().headless()) {
        GTEST_SKIP() << test::NeedsXServer;
    }
    test::XClient x;
    test::Child child(program, KELO_SOURCE_DIR);
    std::optional<unsigned long> window;
    ASSERT_TRUE(test::eventually(60s, [&] { return (window = x.findWindow(child.pid())); }));
    switch (GetParam().moment) {
    case Moment::WindowAppears: {
        // The window can be seen a moment before its name is set.
        std::string title;
        ASSERT_TRUE(test::eventually(10s, [&] { return !(title = x.title(*window)).empty(); }));
        // Still building its scene or in its first second: the title is the window's own.
        EXPECT_EQ(title, "Isometric Window");
        break;
    }
    case Moment::LoopBegins:
        ASSERT_TRUE(test::eventually(
            60s, [&] { return child.out().ends_with(progressLines(5)) || !child.running(); }));
        break;
    case Moment::TitleCounts: {
        std::string title;
        ASSERT_TRUE(test::eventually(10s, [&] { return isCount(title = x.title(*window)); }))
            << "title: " << title;
        break;
    }
    }

    x.requestClose(window.value());
    const auto result = child.wait(30s);

    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, progressLines(6));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Moments, IsometricClose,
                         testing::Values(Close{"WhenTheWindowAppears", Moment::WindowAppears},
                                         Close{"WhenTheLoopBegins", Moment::LoopBegins},
                                         Close{"OnceTheTitleCounts", Moment::TitleCounts}),
                         test::caseName<Close>);

/// How many seconds the program's clock runs before it stands still.
struct Seconds {
    std::string name;
    int seconds;
};

class IsometricTitle : public testing::TestWithParam<Seconds> {};

// The program runs on a scripted clock whose n-th reading is n/128 s: each second holds 128
// passes of the loop, whatever the machine's speed. Once the clock stands still the title stays
// as the last second left it, and must count that second's 128 frames: not one fewer, not a
// running total.
TEST_P(IsometricTitle, ShowsTheFramesOfTheSecondThatEnded) {
    if (test::onCoreContext()) {
        GTEST_SKIP() << "the demo makes its own context, without hints, on either run";
    }
    if (test::window().headless()) {
        GTEST_SKIP() << test::NeedsXServer;
    }
    const std::filesystem::path stopped =
        std::filesystem::temp_directory_path() / ("kelo-clock-" + std::to_string(getpid()));
    std::filesystem::remove(stopped);
    // One reading before the loop, then one each pass.
    const int readings = 1 + 128 * GetParam().seconds;
    // The clock goes before the sanitizer's runtime in the preload list, as the runtime must be
    // told.
    const char* const sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string sanitizerOptions =
        (sanitizer ? std::string(sanitizer) + ":" : "") + "verify_asan_link_order=0";
    test::XClient x;
    test::Child child(program, KELO_SOURCE_DIR,
                      {{"LD_PRELOAD", KELO_SCRIPTED_CLOCK},
                       {"KELO_CLOCK_READINGS", std::to_string(readings)},
                       {"KELO_CLOCK_STOPPED", stopped.string()},
                       {"ASAN_OPTIONS", sanitizerOptions}});
    std::optional<unsigned long> found;
    ASSERT_TRUE(test::eventually(60s, [&] { return (found = x.findWindow(child.pid())); }));
    ASSERT_TRUE(test::eventually(
        60s, [&] { return std::filesystem::exists(stopped) || !child.running(); }));
    std::filesystem::remove(stopped);

    EXPECT_EQ(x.title(found.value()), "128");

    x.requestClose(found.value());
    const auto result = child.wait(30s);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, progressLines(6));
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

// The first second starts before the loop; the later ones at a pass of it.
INSTANTIATE_TEST_SUITE_P(Clock, IsometricTitle,
                         testing::Values(Seconds{"FirstSecond", 1}, Seconds{"ThirdSecond", 3}),
                         test::caseName<Seconds>);

} // namespace
} // namespace kelo
