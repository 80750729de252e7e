#include "support/Child.hpp"
#include "support/XClient.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace kelo {
namespace {

using namespace std::chrono_literals;

const std::vector<std::string> program = {KELO_ISOMETRIC};

bool digitsOnly(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

TEST(Isometric, WithoutADisplayFailsToInitialiseGlfw) {
    const auto result =
        test::run(program, KELO_SOURCE_DIR, {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}}, 30s);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot initialize GLFW.\n");
    EXPECT_EQ(result.status, 1);
}

// The shaders are there, the pictures are not: the scene fails at its first picture.
TEST(Isometric, WithoutItsPicturesStopsAfterTheGroupsWithTheMissingFile) {
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / "kelo-isometric-without-pictures";
    std::filesystem::remove_all(directory);
    std::filesystem::create_directories(directory / "assets");
    std::filesystem::create_directory_symlink(KELO_SOURCE_DIR "/assets/shaders",
                                              directory / "assets" / "shaders");

    const auto result = test::run(program, directory, {}, 60s);

    std::filesystem::remove_all(directory);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "Window Inited\n"
                          "Group Inited\n");
    EXPECT_EQ(result.err, "Cannot load file : \"assets/textures/Cube_Red.png\"\n");
    EXPECT_EQ(result.status, 1);
}

TEST(Isometric, ShowsTheFrameRateAndEndsOnACloseRequest) {
    test::XClient x;
    test::Child child(program, KELO_SOURCE_DIR);
    ASSERT_TRUE(test::eventually(60s, [&] {
        return child.out().find("Render Loop Begin !\n") != std::string::npos || !child.running();
    }));
    std::optional<unsigned long> window;
    ASSERT_TRUE(test::eventually(10s, [&] { return (window = x.findWindow(child.pid())); }));
    std::string title;
    ASSERT_TRUE(test::eventually(10s, [&] { return digitsOnly(title = x.title(*window)); }))
        << "title: " << title;
    EXPECT_GT(std::stoi(title), 0);

    x.requestClose(*window);
    const auto result = child.wait(30s);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.out, "Window Inited\n"
                          "Group Inited\n"
                          "Images 1 Inited\n"
                          "Images 2 Inited\n"
                          "Render Loop Begin !\n"
                          "Render Loop End !\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
}

TEST(Isometric, KeepsItsTitleDuringTheFirstSecond) {
    test::XClient x;
    test::Child child(program, KELO_SOURCE_DIR);
    std::optional<unsigned long> window;
    ASSERT_TRUE(test::eventually(60s, [&] { return (window = x.findWindow(child.pid())); }));
    EXPECT_EQ(x.title(*window), "Isometric Window");
    x.requestClose(*window);
    const auto result = child.wait(30s);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Render Loop End !\n"), std::string::npos);
}

} // namespace
} // namespace kelo
