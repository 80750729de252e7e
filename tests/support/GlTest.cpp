#include "support/GlTest.hpp"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <filesystem>
#include <ios>
#include <stdexcept>
#include <string>

namespace kelo::test {
namespace {

bool expecting = false;
int expectedCount = 0;

#ifdef __EMSCRIPTEN__
// WebGL has no debug output: the error flags are read at each test's end and around the spans
// that expect errors, each flag set reported once.
void readGlErrors() {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (expecting) {
            ++expectedCount;
        } else {
            ADD_FAILURE() << "OpenGL error 0x" << std::hex << error;
        }
    }
}
#else
void GLAPIENTRY onDebugMessage(GLenum, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                               const void*) {
    if (type != GL_DEBUG_TYPE_ERROR) {
        return;
    }
    if (expecting) {
        ++expectedCount;
        return;
    }
    ADD_FAILURE() << "OpenGL error: " << message;
}
#endif

} // namespace

/// Opens the window before the first test; it lives until the process ends.
class WindowEnvironment : public testing::Environment {
public:
    void SetUp() override {
        window().open("kelo tests", 360, 360, testContext(onCoreContext()));
        watchGlErrors();
    }
};

Window& window() {
    static Window* const instance = new Window; // never destroyed, like the program's window
    return *instance;
}

bool onCoreContext() {
    static const bool core = [] {
        const char* const chosen = std::getenv("KELO_TEST_CONTEXT");
        const std::string name = chosen ? chosen : "default";
        if (name != "default" && name != "core") {
            throw std::invalid_argument("KELO_TEST_CONTEXT is default or core, not " + name);
        }
        return name == "core";
    }();
    return core;
}

WindowOptions testContext(bool core) {
    // A debug context guarantees that every error reaches the callback. Without a display, the
    // suite runs headless.
    WindowOptions options{.debug = true, .headless = WindowOptions::Headless::WithoutDisplay};
    if (core) {
        options.versionMajor = 4;
        options.versionMinor = 1;
        options.profile = WindowOptions::Profile::Core;
        options.forwardCompatible = true;
    }
    return options;
}

void watchGlErrors() {
#ifdef __EMSCRIPTEN__
    readGlErrors();
#else
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onDebugMessage, nullptr);
    while (glGetError() != GL_NO_ERROR) {
    }
#endif
}

void GlTest::TearDown() {
#ifdef __EMSCRIPTEN__
    readGlErrors();
#else
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
#endif
}

ExpectedGlErrors::ExpectedGlErrors() {
#ifdef __EMSCRIPTEN__
    readGlErrors(); // what came before was not expected
#endif
    m_start = expectedCount;
    expecting = true;
}

ExpectedGlErrors::~ExpectedGlErrors() {
#ifdef __EMSCRIPTEN__
    readGlErrors();
#endif
    expecting = false;
    while (glGetError() != GL_NO_ERROR) {
    }
}

int ExpectedGlErrors::count() const {
#ifdef __EMSCRIPTEN__
    readGlErrors();
#endif
    return expectedCount - m_start;
}

} // namespace kelo::test

int main(int argc, char** argv) {
#ifdef __EMSCRIPTEN__
    std::filesystem::current_path(KELO_SOURCE_DIR); // where ctest runs the desktop's suites
#endif
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new kelo::test::WindowEnvironment);
    return RUN_ALL_TESTS();
}
