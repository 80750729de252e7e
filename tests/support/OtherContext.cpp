#include "support/OtherContext.hpp"

#include "support/GlTest.hpp"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace kelo::test {

OtherContext::OtherContext() : m_previous(glfwGetCurrentContext()) {
    m_window.open("kelo tests, another context", 360, 360);
}

OtherContext::OtherContext(const WindowOptions& options) : m_previous(glfwGetCurrentContext()) {
    m_window.open("kelo tests, another context", 360, 360, options);
    if (options.debug) {
        watchGlErrors();
    }
}

OtherContext::~OtherContext() {
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "on the other context";
    glfwMakeContextCurrent(m_previous);
}

} // namespace kelo::test
