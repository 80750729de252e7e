#include <kelo/text/Font.hpp>
#include <kelo/text/TextLayout.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/Child.hpp"
#include "support/Fonts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace kelo {
namespace {

using namespace std::chrono_literals;

struct ShapeRun {
    const char* name;
    std::vector<std::string> arguments; // after --shape
    int status;
    std::string error; // what standard error holds
};

class TextExampleShape : public testing::TestWithParam<ShapeRun> {};

/// The layout as the example prints it: "GID X Y" a glyph, in visual order.
std::string printed(const std::string& font, float size, const std::string& text) {
    std::string out;
    const TextLayout layout(Font(font), text, {.size = size});
    for (const TextLayout::Glyph& glyph : layout.glyphs()) {
        char line[64];
        std::snprintf(line, sizeof(line), "%u %.2f %.2f\n", glyph.id,
                      static_cast<double>(glyph.position.x), static_cast<double>(glyph.position.y));
        out += line;
    }
    return out;
}

// It prints the layout's glyphs, which the layout's own tests hold to HarfBuzz's command line;
// a bad font, size or argument list is a message and status 1.
TEST_P(TextExampleShape, PrintsTheLayoutOrRefuses) {
    std::vector<std::string> arguments{KELO_TEXT, "--shape"};
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const test::ChildResult result = test::run(arguments, ".", {}, 30s);
    EXPECT_EQ(result.status, GetParam().status) << result.err;
    if (GetParam().status == 0) {
        const std::vector<std::string>& a = GetParam().arguments;
        EXPECT_EQ(result.out, printed(a[0], std::stof(a[1]), a[2]));
        EXPECT_FALSE(result.out.empty());
    } else {
        EXPECT_TRUE(result.out.empty());
        EXPECT_NE(result.err.find(GetParam().error), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextExampleShape,
    testing::Values(ShapeRun{"Latin", {test::fonts::Sans, "32", "AVAWAY Tea"}, 0, ""},
                    ShapeRun{"Arabic", {test::fonts::Arabic, "17.5", "مرحبا بالعالم"}, 0, ""},
                    ShapeRun{
                        "MissingFont", {"/no/such/font.ttf", "16", "a"}, 1, "/no/such/font.ttf"},
                    ShapeRun{"NotAFont", {KELO_SOURCE_DIR "/README.md", "16", "a"}, 1, "README.md"},
                    ShapeRun{"BadSize", {test::fonts::Sans, "big", "a"}, 1, "size"},
                    ShapeRun{"NegativeSize", {test::fonts::Sans, "-3", "a"}, 1, "size"},
                    ShapeRun{"NoString", {test::fonts::Sans, "16"}, 1, "usage"}),
    test::caseName<ShapeRun>);

// The page is saved at the window's size, and shows text: bright pixels on the dark background,
// in colour where the emoji and the coloured samples are.
TEST(TextExample, SavesItsPage) {
    // Named after the process: the suites of several builds may run at once.
    const std::filesystem::path out = std::filesystem::temp_directory_path() /
                                      ("kelo-text-page-" + std::to_string(getpid()) + ".png");
    std::filesystem::remove(out);
    const test::ChildResult result =
        test::run({KELO_TEXT, "--screenshot", out.string()}, KELO_SOURCE_DIR, {}, 60s);
    ASSERT_EQ(result.status, 0) << result.err;
    const TextureBuffer page(out, false);
    EXPECT_EQ(page.width(), 1280u);
    EXPECT_EQ(page.height(), 720u);
    const unsigned int channels = TextureBuffer::BytePerPixel(page.format());
    std::size_t bright = 0;
    std::size_t coloured = 0;
    for (std::size_t i = 0; i < std::size_t{page.width()} * page.height(); ++i) {
        const unsigned char* p = page.data_ptr() + i * channels;
        bright += p[0] > 200 && p[1] > 200 && p[2] > 200;
        coloured += p[0] > 150 && p[2] < 80;
    }
    EXPECT_GT(bright, 5000u);
    EXPECT_GT(coloured, 1000u);
    std::filesystem::remove(out);
}

} // namespace
} // namespace kelo
