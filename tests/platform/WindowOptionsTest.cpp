/*
 * Opens windows with various WindowOptions and asks OpenGL what it really made. Each row of the
 * parameterized test opens another context, reads its version, profile, flags and buffer sizes
 * through current(), and compares them with the row's expectation. Two further tests check that
 * hints do not leak into the next window, whether the one before was opened or refused. The
 * queries read whichever context is current, so the window under test has to stay alive and
 * current while they run.
 */
#include <kelo/platform/WindowOptions.hpp>

#include <kelo/platform/Window.hpp>

#include "support/CaseName.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/OtherContext.hpp"

#include <GL/glew.h>

#include <cstdio>
#include <stdexcept>
#include <utility>

namespace kelo {
namespace {

using Profile = WindowOptions::Profile;

/// What the current context says of itself.
struct Context {
    std::pair<int, int> version;
    GLint profile = 0;
    bool forwardCompatible = false;
    bool debug = false;
    GLint depth = 0;
    GLint stencil = 0;
};

/// The bits of one of the window's own buffers; 0 where it has none.
GLint bits(GLenum buffer, GLenum size) {
    // The type has to be asked first: for an attachment of type GL_NONE, OpenGL answers a size
    // query with GL_INVALID_OPERATION instead of 0.
    if (test::attachment(buffer, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE) == GL_NONE) {
        return 0;
    }
    return test::attachment(buffer, size);
}

Context current() {
    Context context;
    // The version string of desktop OpenGL starts with "major.minor", and sscanf stops after those
    // two numbers, whatever the driver appends. Unlike GL_MAJOR_VERSION, the string can also be
    // read on contexts below 3.0.
    std::sscanf(reinterpret_cast<const char*>(glGetString(GL_VERSION)), "%d.%d",
                &context.version.first, &context.version.second);
    context.profile = test::integer(GL_CONTEXT_PROFILE_MASK);
    const auto flag = static_cast<GLuint>(test::integer(GL_CONTEXT_FLAGS));
    // The flags share one integer, so each bit is tested by itself.
    context.forwardCompatible = (flag & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0;
    context.debug = (flag & GL_CONTEXT_FLAG_DEBUG_BIT) != 0;
    context.depth = bits(GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE);
    context.stencil = bits(GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE);
    return context;
}

struct OptionsCase {
    const char* name;
    WindowOptions options;
    Context expected; ///< its version the least one accepted
};

void PrintTo(const OptionsCase& row, std::ostream* out) {
    *out << row.name;
}

class WindowOptionsContext : public test::GlTest,
                             public testing::WithParamInterface<OptionsCase> {};

TEST_P(WindowOptionsContext, IsTheContextAndTheBuffersAskedFor) {
    const Context& expected = GetParam().expected;
    // Named, so that the window lives to the end of the test; a temporary would be gone before
    // current() runs.
    const test::OtherContext other(GetParam().options);
    const Context context = current();
    // Pairs compare the major number first and then the minor, so a 4.6 context satisfies {4, 1}
    // and {3, 3}. Rows that ask for no version expect {1, 0}, which any context meets. The other
    // fields have to match exactly.
    EXPECT_GE(context.version, expected.version);
    EXPECT_EQ(context.profile, expected.profile);
    EXPECT_EQ(context.forwardCompatible, expected.forwardCompatible);
    EXPECT_EQ(context.debug, expected.debug);
    EXPECT_EQ(context.depth, expected.depth);
    EXPECT_EQ(context.stencil, expected.stencil);
}

constexpr GLint core = GL_CONTEXT_CORE_PROFILE_BIT;
constexpr GLint compatibility = GL_CONTEXT_COMPATIBILITY_PROFILE_BIT;

// Without a profile, Mesa makes a compatibility context below 3.2 and a core one from 3.2 on.
INSTANTIATE_TEST_SUITE_P(
    Options, WindowOptionsContext,
    testing::Values(
        OptionsCase{"Defaults", {}, {{1, 0}, compatibility, false, false, 24, 8}},
        OptionsCase{"Debug", {.debug = true}, {{1, 0}, compatibility, false, true, 24, 8}},
        OptionsCase{"Core41ForwardCompatible",
                    {.versionMajor = 4,
                     .versionMinor = 1,
                     .profile = Profile::Core,
                     .forwardCompatible = true},
                    {{4, 1}, core, true, false, 24, 8}},
        OptionsCase{"Core33",
                    {.versionMajor = 3, .versionMinor = 3, .profile = Profile::Core},
                    {{3, 3}, core, false, false, 24, 8}},
        OptionsCase{"Compatibility33",
                    {.versionMajor = 3, .versionMinor = 3, .profile = Profile::Compatibility},
                    {{3, 3}, compatibility, false, false, 24, 8}},
        OptionsCase{"NoDepthNoStencil",
                    {.depthBits = 0, .stencilBits = 0},
                    {{1, 0}, compatibility, false, false, 0, 0}},
        OptionsCase{"DepthWithoutStencil",
                    {.depthBits = 16, .stencilBits = 0},
                    {{1, 0}, compatibility, false, false, 16, 0}}),
    test::caseName<OptionsCase>);

class WindowOptionsTest : public test::GlTest {};

// A window opened without options after one opened with them gets no hint of theirs.
TEST_F(WindowOptionsTest, HintsLastOnlyForTheWindowTheyWereGivenFor) {
    {
        // A core profile and no depth buffer both differ from what a plain window gets, so a hint
        // left behind would show in either check below. The block closes this window before the
        // plain one opens.
        const test::OtherContext asked(
            {.versionMajor = 4, .versionMinor = 1, .profile = Profile::Core, .depthBits = 0});
        EXPECT_EQ(current().profile, core);
    }
    const test::OtherContext plain;
    const Context context = current();
    EXPECT_EQ(context.profile, compatibility);
    EXPECT_EQ(context.depth, 24);
}

TEST_F(WindowOptionsTest, RefusesAContextTheDriverCannotMakeAndLeavesTheWindowClosed) {
    Window refused;
    // EXPECT_THROW looks only at the exception's type. The inner handler therefore checks the
    // message and throws the same exception on, for the macro to see.
    EXPECT_THROW(
        {
            try {
                // OpenGL has no version 9.9, so the failure does not depend on the driver at hand.
                refused.open("refused", 100, 100,
                             {.versionMajor = 9,
                              .versionMinor = 9,
                              .headless = WindowOptions::Headless::WithoutDisplay});
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Cannot open Window.");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_FALSE(refused.isOpen());
    // The hints went with the refusal: a window without options opens as usual.
    const test::OtherContext plain;
    EXPECT_EQ(current().profile, compatibility);
}

} // namespace
} // namespace kelo
