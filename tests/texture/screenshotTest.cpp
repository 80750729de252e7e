/*
 * Draws a frame whose top half is red and bottom half blue, then checks that reading it back
 * yields tightly packed rows, top row first. One test goes through the window and a saved PNG, the
 * other through a small framebuffer whose row length does not suit OpenGL's pack alignment. Both
 * depend on context state, so the second puts alignment, framebuffer and viewport back when done.
 */
#include <kelo/texture/screenshot.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"

#include <GL/glew.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kelo {
namespace {

class ScreenshotTest : public test::GlTest {};

// The top half red, the bottom half blue, of the bound framebuffer.
void clearInHalves(int width, int height) {
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts y from the bottom, so starting at height / 2 selects the top half. glClear
    // obeys the scissor box, not the viewport.
    glScissor(0, height / 2, width, height / 2);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 0, width, height / 2);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Left on, the box would confine later clears and draws to the bottom half.
    glDisable(GL_SCISSOR_TEST);
}

TEST_F(ScreenshotTest, IsTheLastFrameTopRowFirstAndSavesAsThatPicture) {
    clearInHalves(360, 360);
    // The halves went to the back buffer; the screenshot has to show them after they are
    // presented.
    test::window().swapBuffers();

    const TextureBuffer picture = screenshot(test::window());
    ASSERT_EQ(picture.width(), 360u);
    ASSERT_EQ(picture.height(), 360u);
    ASSERT_EQ(picture.format(), static_cast<unsigned int>(GL_RGB));
    const unsigned char* const first = picture.data_ptr();
    // Start of the last row: 359 rows of 360 pixels at 3 bytes, 387720 bytes in.
    const unsigned char* const last = first + 359 * 360 * 3;
    EXPECT_EQ(std::vector<int>(first, first + 3), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ(std::vector<int>(last, last + 3), (std::vector<int>{0, 0, 255}));

    const auto path = std::filesystem::temp_directory_path() /
                      ("kelo-screenshot-" + std::to_string(getpid()) + ".png");
    picture.save(path);
    const TextureBuffer saved(path, false);
    std::filesystem::remove(path);
    ASSERT_EQ(saved.width(), 360u);
    ASSERT_EQ(saved.height(), 360u);
    ASSERT_EQ(saved.format(), static_cast<unsigned int>(GL_RGB));
    EXPECT_TRUE(std::equal(first, first + 360 * 360 * 3, saved.data_ptr()));
}

// Rows of 5 RGB pixels are no multiple of the default alignment, 4: read tightly all the same,
// and the alignment the caller had is left to it.
TEST_F(ScreenshotTest, ReadsTheBoundFramebufferTightlyTopRowFirstAndKeepsThePackAlignment) {
    const FrameBuffer target(5, 4);
    glViewport(0, 0, 5, 4);
    clearInHalves(5, 4);
    // At 8, OpenGL would place the 15-byte rows 16 bytes apart. Being neither the tight 1 nor the
    // default 4, it also shows whether the caller's own value comes back.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);

    const TextureBuffer picture = read_pixels(5, 4, GL_RGB);

    EXPECT_EQ(test::integer(GL_PACK_ALIGNMENT), 8);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    ASSERT_EQ(picture.width(), 5u);
    ASSERT_EQ(picture.height(), 4u);
    std::vector<unsigned char> expected;
    for (int row = 0; row < 4; ++row) {
        for (int x = 0; x < 5; ++x) {
            const std::vector<unsigned char> colour = row < 2
                                                          ? std::vector<unsigned char>{255, 0, 0}
                                                          : std::vector<unsigned char>{0, 0, 255};
            expected.insert(expected.end(), colour.begin(), colour.end());
        }
    }
    EXPECT_EQ(std::vector<unsigned char>(picture.data_ptr(), picture.data_ptr() + expected.size()),
              expected);
    // A width of 0 gives an empty buffer, not an error.
    EXPECT_TRUE(read_pixels(0, 4, GL_RGB).empty());
    FrameBuffer::BindDefaultFrameBuffer();
    glViewport(0, 0, 360, 360);
}

} // namespace
} // namespace kelo
