#include "support/GlTest.hpp"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace kelo::test {
namespace {

bool expecting = false;
int expectedCount = 0;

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
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onDebugMessage, nullptr);
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GlTest::TearDown() {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

ExpectedGlErrors::ExpectedGlErrors() : m_start(expectedCount) {
    expecting = true;
}

ExpectedGlErrors::~ExpectedGlErrors() {
    expecting = false;
    while (glGetError() != GL_NO_ERROR) {
    }
}

int ExpectedGlErrors::count() const {
    return expectedCount - m_start;
}

} // namespace kelo::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new kelo::test::WindowEnvironment);
    return RUN_ALL_TESTS();
}
