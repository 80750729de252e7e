#include "support/GlTest.hpp"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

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
        // A debug context guarantees that every error reaches the callback.
        glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, GLFW_TRUE);
        window().open("kelo tests", 360, 360);
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        glDebugMessageCallback(onDebugMessage, nullptr);
        while (glGetError() != GL_NO_ERROR) {
        }
    }
};

Window& window() {
    static Window* const instance = new Window; // never destroyed, like the program's window
    return *instance;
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
