/*
 * Opens a second window with its own context and, on destruction, checks that context for errors
 * before handing back to the test window.
 */
#include "support/OtherContext.hpp"

#include "support/GlTest.hpp"

#include <GL/glew.h>
#include <gtest/gtest.h>

namespace kelo::test {

OtherContext::OtherContext() {
    // Without a display there is no window to open without options.
    if (test::window().headless()) {
        m_window.open("kelo tests, another context", 360, 360,
                      {.headless = WindowOptions::Headless::Always});
    } else {
        m_window.open("kelo tests, another context", 360, 360);
    }
}

OtherContext::OtherContext(const WindowOptions& options) {
    WindowOptions asked = options;
    if (asked.headless == WindowOptions::Headless::Never) {
        asked.headless = WindowOptions::Headless::WithoutDisplay;
    }
    m_window.open("kelo tests, another context", 360, 360, asked);
    // The debug callback is state of one context, so the test window's does not cover this one.
    if (options.debug) {
        watchGlErrors();
    }
}

OtherContext::~OtherContext() {
    // Read before the switch below, because glGetError answers for the current context.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "on the other context";
    test::window().makeCurrent();
}

} // namespace kelo::test
