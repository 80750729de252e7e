#include <kelo/texture/TextureBuffer.hpp>

#include "support/Child.hpp"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace kelo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The fountain two seconds in: sparks white at its foot, where they are born, none in the top
// corners, which no spark reaches; a wrong argument is refused with the usage.
TEST(SparksExample, SavesTheFountainOrRefusesWrongArguments) {
    const fs::path out =
        fs::temp_directory_path() / ("kelo-sparks-" + std::to_string(getpid()) + ".png");
    const test::ChildResult shot =
        test::run({KELO_SPARKS, "--screenshot", out.string()}, KELO_SOURCE_DIR, {}, 60s);
    ASSERT_EQ(shot.status, 0) << shot.err;
    const TextureBuffer picture(out, false); // top row first
    fs::remove(out);
    ASSERT_EQ(picture.width(), 640U);
    ASSERT_EQ(picture.height(), 480U);
    const auto at = [&](unsigned int x, unsigned int y) {
        const unsigned char* texel =
            picture.data_ptr() +
            (y * picture.width() + x) * TextureBuffer::BytePerPixel(picture.format());
        return glm::ivec3(texel[0], texel[1], texel[2]);
    };
    const glm::ivec3 foot = at(320, 462); // 18 above the bottom edge, just over the fountain
    EXPECT_GT(foot.r, 230);
    EXPECT_GT(foot.g, 200);
    EXPECT_EQ(at(5, 5), at(634, 5)); // the background alone
    EXPECT_NE(at(5, 5), foot);

    const test::ChildResult wrong =
        test::run({KELO_SPARKS, "--sideways"}, KELO_SOURCE_DIR, {}, 30s);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("usage: sparks"), std::string::npos) << wrong.err;
}

} // namespace
} // namespace kelo
