#pragma once

#include <kelo/platform/Window.hpp>

namespace kelo::test {

/// While alive, the current OpenGL context is that of a window of its own, made without options
/// or with the given ones, headless without a display, and then watched for errors like
/// the test window's when it is a debug context; the test window's context is current again
/// when it goes. OpenGL objects made meanwhile belong to it and must go first.
class OtherContext {
public:
    OtherContext();
    explicit OtherContext(const WindowOptions& options);
    ~OtherContext();

    OtherContext(const OtherContext&) = delete;
    OtherContext& operator=(const OtherContext&) = delete;

    Window& window() { return m_window; }

private:
    Window m_window;
};

} // namespace kelo::test
