#include <kelo/texture/TextureBuffer.hpp>

#include "support/Child.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <unistd.h>

namespace kelo {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One frame saved at the window's size, with a display or headless without one: the screen's
// box over the map, its badge in its own colour at its pixels from the top left corner.
TEST(OverlayExample, SavesAFrameWithOrWithoutADisplay) {
    for (const bool display : {true, false}) {
        const fs::path out =
            fs::temp_directory_path() / ("kelo-overlay-" + std::to_string(getpid()) + ".png");
        fs::remove(out);
        std::map<std::string, std::optional<std::string>> environment;
        if (!display) {
            environment = {{"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}};
        }
        const test::ChildResult result = test::run({KELO_OVERLAY, "--screenshot", out.string()},
                                                   KELO_SOURCE_DIR, environment, 60s);
        ASSERT_FALSE(result.timedOut);
        ASSERT_EQ(result.status, 0) << result.err;
        const TextureBuffer frame(out, false);
        fs::remove(out);
        ASSERT_EQ(frame.width(), 720u);
        ASSERT_EQ(frame.height(), 400u);
        const unsigned int channels = TextureBuffer::BytePerPixel(frame.format());
        const unsigned char* badge = frame.data_ptr() + (30 * 720 + 35) * channels;
        EXPECT_EQ(badge[0], 51);
        EXPECT_EQ(badge[1], 204);
        EXPECT_EQ(badge[2], 255);
    }
}

TEST(OverlayExample, RefusesOtherArguments) {
    const test::ChildResult result =
        test::run({KELO_OVERLAY, "--picture"}, KELO_SOURCE_DIR, {}, 60s);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("usage: overlay [--screenshot OUT.png]"), std::string::npos)
        << result.err;
}

} // namespace
} // namespace kelo
