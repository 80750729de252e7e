/*
 * Exercises an offscreen framebuffer with a colour texture and, depending on the format, a
 * depth-stencil renderbuffer. Several checks rely on construction leaving the new objects bound,
 * because the queries act on whatever is current and name no object. The tests cover the
 * attachments of each format, switching between a framebuffer and the window, sampling the texture
 * back, deletion of the names, and a construction that fails. The fixture puts the window's
 * framebuffer and viewport back after each test.
 */
#include <kelo/buffer/FrameBuffer.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kelo {
namespace {

using Pixel = test::Rgba;
using test::attachment;
using test::integer;
using test::renderbufferParameter;

class FrameBufferTest : public test::GlTest {
protected:
    // Tests leave their own framebuffer and viewport set, so both are reset before the base class
    // tears down.
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        glViewport(0, 0, 360, 360);
        test::GlTest::TearDown();
    }
};

TEST_F(FrameBufferTest, AttachesAnRgbaTextureAndADepthStencilRenderbufferOfItsSize) {
    const FrameBuffer frame(48, 24);

    // The attachment queries below take no framebuffer argument, so they depend on this binding.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(frame.identifier()));
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE), GL_TEXTURE);
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(frame.texture().identifier()));
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE), 8);

    EXPECT_EQ(frame.texture().width(), 48);
    EXPECT_EQ(frame.texture().height(), 24);
#ifndef __EMSCRIPTEN__ // WebGL cannot be asked
    GLint format = 0;
    // This reads the texture bound to the active unit, so it works only while the frame's texture
    // is still bound from construction.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(format, GL_RGBA);
#endif
    EXPECT_EQ(test::textureParameter(frame.texture(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(test::textureParameter(frame.texture(), GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(test::textureParameter(frame.texture(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(test::textureParameter(frame.texture(), GL_TEXTURE_MAG_FILTER), GL_NEAREST);

    EXPECT_EQ(attachment(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
              GL_RENDERBUFFER);
    const GLint renderbuffer =
        attachment(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
    // Checked before the three parameters below, which are read from the bound renderbuffer and
    // not by name.
    EXPECT_EQ(integer(GL_RENDERBUFFER_BINDING), renderbuffer);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_INTERNAL_FORMAT), GL_DEPTH24_STENCIL8);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_WIDTH), 48);
    EXPECT_EQ(renderbufferParameter(GL_RENDERBUFFER_HEIGHT), 24);
    EXPECT_TRUE(frame.usable());
}

// WebGL has no BGRA storage: a browser stores the BGRA formats as RGBA.
#ifdef __EMSCRIPTEN__
constexpr GLint StoredBgra = GL_RGBA;
#else
constexpr GLint StoredBgra = GL_BGRA;
#endif

struct FormatCase {
    FrameBuffer::Format format;
    GLint readFormat; ///< the order the driver stores, and so reads back, colour in
    // When true, 24 depth bits and 8 stencil bits are expected; when false, nothing may be
    // attached there and both counts are 0.
    bool depthStencil;
};

class FrameBufferFormat : public FrameBufferTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(FrameBufferFormat, StoresItsColourAndAttachesDepthStencilAsAsked) {
    const FormatCase& row = GetParam();
    const FrameBuffer frame(40, 30, row.format);

    EXPECT_TRUE(frame.usable());
    EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME),
              static_cast<GLint>(frame.texture().identifier()));
    for (const GLenum size : std::array<GLenum, 4>{
             GL_FRAMEBUFFER_ATTACHMENT_RED_SIZE, GL_FRAMEBUFFER_ATTACHMENT_GREEN_SIZE,
             GL_FRAMEBUFFER_ATTACHMENT_BLUE_SIZE, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE}) {
        EXPECT_EQ(attachment(GL_COLOR_ATTACHMENT0, size), 8);
    }
    // The preferred read format belongs to the framebuffer bound for reading, here the one just
    // constructed.
    EXPECT_EQ(integer(GL_IMPLEMENTATION_COLOR_READ_FORMAT), row.readFormat);
    EXPECT_EQ(attachment(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE),
              row.depthStencil ? GL_RENDERBUFFER : GL_NONE);
    EXPECT_EQ(integer(GL_DEPTH_BITS), row.depthStencil ? 24 : 0);
    EXPECT_EQ(integer(GL_STENCIL_BITS), row.depthStencil ? 8 : 0);
    EXPECT_EQ(frame.texture().width(), 40);
    EXPECT_EQ(frame.texture().height(), 30);
    EXPECT_EQ(test::textureParameter(frame.texture(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(test::textureParameter(frame.texture(), GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FrameBufferFormat,
    testing::Values(FormatCase{FrameBuffer::Format::RgbaDepthStencil, GL_RGBA, true},
                    FormatCase{FrameBuffer::Format::Bgra, StoredBgra, false},
                    FormatCase{FrameBuffer::Format::BgraDepthStencil, StoredBgra, true}));

TEST_F(FrameBufferTest, BindsItselfOrTheWindowsFramebuffer) {
    const FrameBuffer first(4, 4);
    const FrameBuffer second(4, 4);

    // The second framebuffer was constructed last and is current, so this bind has to change the
    // binding.
    first.bind();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(first.identifier()));
    second.unbind(); // not the current one, yet it still returns to the window
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
    // Asking whether a framebuffer is usable also binds it, as the next check shows, so callers
    // must not count on the earlier binding surviving.
    EXPECT_TRUE(second.usable());
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(second.identifier()));
    FrameBuffer::BindDefaultFrameBuffer();
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
}

#ifndef __EMSCRIPTEN__ // WebGL has no fixed-function pipeline
// Each texel gets its own colour and coverage through a scissored clear; sampling then draws the
// texture over texture coordinates from -1 to 2, one texel per pixel, into a second framebuffer:
// the middle third is the picture, the rest its edge texels repeated.
TEST_F(FrameBufferTest, SamplesWhatWasDrawnExactlyAlphaIncludedAndClampsToTheEdge) {
    if (test::onCoreContext()) {
        GTEST_SKIP() << "samples through the fixed-function pipeline, which core contexts lack";
    }
    constexpr int width = 4, height = 2;
    const auto drawn = [](int x, int y) {
        // Every channel varies with x or y, so a swapped or shifted texel shows up. At (3, 1) the
        // alpha comes to 255 - 180 - 100 = -25, which the cast wraps to 231; the expected pixels
        // come from this same function, so both sides agree.
        return Pixel{static_cast<unsigned char>(40 * x + 10), static_cast<unsigned char>(90 * y),
                     static_cast<unsigned char>(200 - 30 * x),
                     static_cast<unsigned char>(255 - 60 * x - 100 * y)};
    };
    const FrameBuffer source(width, height);
    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Pixel colour = drawn(x, y);
            // A clear ignores the viewport but obeys the scissor box, so this one touches a single
            // texel.
            glScissor(x, y, 1, 1);
            glClearColor(colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f,
                         colour[3] / 255.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    // Left enabled, the scissor would confine the drawing below to the last 1 by 1 box.
    glDisable(GL_SCISSOR_TEST);

    // Constructing the target also binds it, so the quad is drawn into it and not into the source.
    const FrameBuffer target(3 * width, 3 * height);
    // The quad fills 12 by 6 pixels with three texture lengths each way. Pixel 4 has its centre at
    // -1 + 3 * 4.5 / 12 = 0.125, the centre of texel 0 of 4, so samples never fall on a texel
    // border.
    glViewport(0, 0, 3 * width, 3 * height);
    // The fixed-function pipeline samples the texture without a shader program of its own.
    glUseProgram(0);
    glBindVertexArray(0);
    // Blending would mix the sampled alpha into the result, and a depth test could reject the
    // quad.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    // Replacing takes colour and alpha straight from the texture, without multiplying by the
    // current vertex colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    source.texture().bind(0);
    glBegin(GL_QUADS);
    glTexCoord2f(-1, -1);
    glVertex2f(-1, -1);
    glTexCoord2f(2, -1);
    glVertex2f(1, -1);
    glTexCoord2f(2, 2);
    glVertex2f(1, 1);
    glTexCoord2f(-1, 2);
    glVertex2f(-1, 1);
    glEnd();
    glDisable(GL_TEXTURE_2D);

    const std::vector<Pixel> pixels = test::pixels(3 * width, 3 * height);
    for (int y = 0; y < 3 * height; ++y) {
        for (int x = 0; x < 3 * width; ++x) {
            const Pixel expected =
                drawn(std::clamp(x - width, 0, width - 1), std::clamp(y - height, 0, height - 1));
            EXPECT_EQ(pixels[static_cast<std::size_t>(y * 3 * width + x)], expected)
                << "at " << x << ", " << y;
        }
    }
}
#endif

TEST_F(FrameBufferTest, DeletesItsNamesWhenDestroyed) {
    // The optional lets the test destroy the framebuffer midway and then look at the names it
    // held.
    std::optional<FrameBuffer> frame(std::in_place, 8, 8);
    const GLuint framebuffer = frame->identifier();
    const GLuint texture = frame->texture().identifier();
    // The renderbuffer's name is obtained through the attachment, so it must be fetched while the
    // framebuffer exists and is bound.
    const GLuint renderbuffer = static_cast<GLuint>(
        attachment(GL_DEPTH_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME));
    EXPECT_TRUE(glIsFramebuffer(framebuffer));
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsRenderbuffer(renderbuffer));

    frame.reset();

    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsRenderbuffer(renderbuffer));
}

// Attachments without pixels leave a framebuffer incomplete.
TEST_F(FrameBufferTest, IncompleteConstructionThrowsAndLeavesNoName) {
    // Taken before the attempt, so that a name left over from the failed constructor would show as
    // a difference afterwards.
    const auto before = test::liveNames();
    try {
        const FrameBuffer frame(0, 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Incomplete FrameBuffer.");
    }
    EXPECT_EQ(test::liveNames(), before);
    // The constructor has to bind its framebuffer to fill it, so a failure must also return the
    // binding to the window.
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), 0);
}

} // namespace
} // namespace kelo
