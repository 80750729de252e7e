/*
 * Checks how GL error codes become exceptions and report lines. The table and copy tests build
 * opengl_error straight from a code, while the OpenglErrorCheck tests leave a real error pending
 * in GL and let opengl_error::check collect it. The first argument of check chooses between
 * throwing the error and writing it to the stream. Those tests call GL themselves, so a context
 * must be current while they run.
 */
#include <kelo/platform/opengl_error.hpp>

#include "support/GlTest.hpp"

#include <GL/glew.h>

#include <sstream>
#include <string>

namespace kelo::error {
namespace {

struct TextCase {
    unsigned int code;
    const char* text;
};

class OpenglErrorText : public testing::TestWithParam<TextCase> {};

TEST_P(OpenglErrorText, NamesTheCode) {
    EXPECT_STREQ(opengl_error(GetParam().code).what(), GetParam().text);
}

// The last two codes take the fallback text: 0x0508 lies just past the highest named code, 0x1234
// far from all of them.
INSTANTIATE_TEST_SUITE_P(
    Codes, OpenglErrorText,
    testing::Values(TextCase{0x0000, "GL NO ERROR"}, TextCase{0x0500, "GL INVALIDE ENUM"},
                    TextCase{0x0501, "GL INVALID VALUE"}, TextCase{0x0502, "GL INVALID OPERATION"},
                    TextCase{0x0503, "GL STACK OVERFLOW"}, TextCase{0x0504, "GL STACK UNDERFLOW"},
                    TextCase{0x0505, "GL OUT OF MEMORY"},
                    TextCase{0x0506, "GL INVALID FRAMEBUFFER OPERATION"},
                    TextCase{0x0507, "GL CONTEXT LOST"}, TextCase{0x0508, "UNKNOWN GL ERROR"},
                    TextCase{0x1234, "UNKNOWN GL ERROR"}));

TEST(OpenglError, CopyKeepsTheCode) {
    const opengl_error original(GL_INVALID_VALUE);
    const opengl_error copy = original; // NOLINT(performance-unnecessary-copy-initialization)
    EXPECT_EQ(copy.code(), static_cast<unsigned int>(GL_INVALID_VALUE));
    EXPECT_STREQ(copy.what(), "GL INVALID VALUE");
}

class OpenglErrorCheck : public test::GlTest {};

TEST_F(OpenglErrorCheck, WritesNothingWithoutAPendingError) {
    std::ostringstream out;
    opengl_error::check(false, out, std::source_location::current());
    EXPECT_TRUE(out.str().empty());
    EXPECT_NO_THROW(opengl_error::check(true, out, std::source_location::current()));
}

TEST_F(OpenglErrorCheck, ReportsOneCodeWithTheCallersLocation) {
    test::ExpectedGlErrors expected; // deliberately provokes an invalid enum
    glEnable(0xFFFF);
    std::ostringstream out;
    const auto location = std::source_location::current();

    opengl_error::check(false, out, location);

    EXPECT_EQ(out.str(), std::string(location.file_name()) + "(" + std::to_string(location.line()) +
                             " : " + std::to_string(location.column()) + ") : GL INVALIDE ENUM\n");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)); // Mesa keeps a single error flag
    EXPECT_EQ(expected.count(), 1);
}

TEST_F(OpenglErrorCheck, ThrowsThePendingErrorWithoutWriting) {
    test::ExpectedGlErrors expected; // deliberately provokes an invalid value
    glLineWidth(-1.0f);
    std::ostringstream out;
    try {
        opengl_error::check(true, out, std::source_location::current());
        // FAIL returns from the test at once, so the checks after the catch block run only when an
        // opengl_error was caught.
        FAIL() << "no exception";
    } catch (const opengl_error& error) {
        EXPECT_EQ(error.code(), static_cast<unsigned int>(GL_INVALID_VALUE));
        EXPECT_STREQ(error.what(), "GL INVALID VALUE");
    }
    EXPECT_TRUE(out.str().empty());
    // The error must be taken out of GL even when check leaves by throwing, or it would surface at
    // a later, unrelated call.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace kelo::error
