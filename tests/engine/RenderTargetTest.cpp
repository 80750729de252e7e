/*
 * Checks that RenderTarget::begin() sets up a drawing pass by itself, for a framebuffer object and
 * for the window. The test first puts OpenGL into a state that differs from the wanted one in
 * every respect it checks, then calls begin() and reads the state and two pixels back. The fixture
 * returns the binding and viewport to the window's afterwards.
 */
#include <kelo/engine/RenderTarget.hpp>

#include <kelo/buffer/FrameBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <array>
#include <optional>
#include <string>

namespace kelo {
namespace {

using test::integer;
using test::Rgba;

struct TargetCase {
    const char* name;
    bool window; // or a framebuffer object
    GLsizei width, height;
    // Given as floats and read back as bytes in cleared: 0.2, 0.4 and 0.6 times 255 make 51, 102
    // and 153.
    glm::vec4 clearColour;
    Rgba cleared;
};

void PrintTo(const TargetCase& target, std::ostream* out) {
    *out << target.name;
}

class RenderTargetBegin : public test::GlTest, public testing::WithParamInterface<TargetCase> {
protected:
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        glViewport(0, 0, 360, 360);
        test::GlTest::TearDown();
    }
};

// Everything a pass needs is set by its beginning, whatever was set before.
TEST_P(RenderTargetBegin, BindsSetsTheViewportOverAllOfItClearsAndBlends) {
    const TargetCase& param = GetParam();
    const GLsizei width = param.width, height = param.height;
    std::optional<FrameBuffer> framebuffer;
    if (!param.window) {
        framebuffer.emplace(static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    }
    // Name 0 is OpenGL's default framebuffer, the window's.
    const GLuint name = framebuffer ? framebuffer->identifier() : 0;
    const RenderTarget target(name, width, height, param.clearColour);
    const FrameBuffer elsewhere(4, 4);
    // Neither row's viewport, and the green clear colour below is neither row's, so a value that
    // begin() left alone would show.
    glViewport(1, 2, 3, 4);
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);

    target.begin();

    EXPECT_EQ(test::binding(GL_FRAMEBUFFER_BINDING), name);
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, width, height}));
    EXPECT_EQ(test::pixel(0, 0), param.cleared);
    // The corner opposite the first, (47, 23) in the 48 × 24 case, so a clear of only part of the
    // target would fail.
    EXPECT_EQ(test::pixel(width - 1, height - 1), param.cleared);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
    // Cleared by its own value: the clear colour OpenGL holds is the program's.
    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear, (std::array<GLfloat, 4>{0.0f, 1.0f, 0.0f, 1.0f}));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RenderTargetBegin,
    testing::Values(TargetCase{"Framebuffer", false, 48, 24, glm::vec4(0.0f), Rgba{0, 0, 0, 0}},
                    TargetCase{"Window", true, 360, 360, glm::vec4(0.2f, 0.4f, 0.6f, 1.0f),
                               Rgba{51, 102, 153, 255}}),
    test::caseName<TargetCase>);

} // namespace
} // namespace kelo
