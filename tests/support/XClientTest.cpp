#include "support/XClient.hpp"
#include "support/GlTest.hpp"

#include <gtest/gtest.h>

// After GoogleTest, whose names Xlib's macros (None) would replace.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>
#include <string>

#include <unistd.h>

namespace kelo {
namespace {

/// A window of another X client, named as GLFW names a program's window: its process and title.
class OtherClientWindow {
public:
    OtherClientWindow(const std::string& title, unsigned int width, unsigned int height)
        : m_display(XOpenDisplay(nullptr)),
          m_window(XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, width, height,
                                       0, 0, 0)) {
        const long pid = getpid();
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_PID", False),
                        XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XChangeProperty(m_display, m_window, XInternAtom(m_display, "_NET_WM_NAME", False),
                        XInternAtom(m_display, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()),
                        static_cast<int>(title.size()));
        XMapWindow(m_display, m_window);
        XSync(m_display, False);
    }
    ~OtherClientWindow() { XCloseDisplay(m_display); }

    OtherClientWindow(const OtherClientWindow&) = delete;
    OtherClientWindow& operator=(const OtherClientWindow&) = delete;

    unsigned long id() const { return m_window; }

    void close() const {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

    /// The window's top left corner on the screen, and the screen's size.
    XWindowAttributes place() const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(m_display, m_window, &attributes);
        return attributes;
    }
    int screenWidth() const { return DisplayWidth(m_display, DefaultScreen(m_display)); }
    int screenHeight() const { return DisplayHeight(m_display, DefaultScreen(m_display)); }

private:
    Display* m_display;
    ::Window m_window;
};

// As when another program quits while a test looks for its own program's window: every question
// about a window that is gone has an answer, and the test binary lives on to report (Xlib's
// default handler would end it on the first).
TEST(XClient, AWindowClosedByAnotherClientEndsNoTest) {
    if (test::window().headless()) {
        GTEST_SKIP() << test::NeedsXServer;
    }
    const OtherClientWindow other("closing window", 100, 80);
    const test::XClient x;
    ASSERT_EQ(x.findWindow(getpid(), "closing window"), other.id());
    other.close();

    EXPECT_EQ(x.title(other.id()), "");
    EXPECT_EQ(x.findWindow(getpid(), "closing window"), std::nullopt);
    EXPECT_FALSE(x.fixedSize(other.id()));
    x.requestClose(other.id());
    EXPECT_THROW(x.moveWindow(other.id(), 10, 10), std::runtime_error);
    EXPECT_THROW(x.resizeWindow(other.id(), 10, 10), std::runtime_error);
    EXPECT_THROW(x.movePointer(other.id(), 1, 1), std::runtime_error);
    EXPECT_TRUE(x.findWindow(getpid(), "kelo tests")); // and the connection still serves
}

// The window tests place windows and the pointer by the window, whatever the screen's size: a
// window asked to go past an edge stops at it, and a pointer aimed off the screen is refused
// rather than left at the edge, over another pixel than the test meant.
TEST(XClient, KeepsWindowsWholeOnTheScreenAndThePointerOnIt) {
    if (test::window().headless()) {
        GTEST_SKIP() << test::NeedsXServer;
    }
    const OtherClientWindow other("placed window", 300, 200);
    const test::XClient x;
    const int right = other.screenWidth() - 300;
    const int bottom = other.screenHeight() - 200;

    x.moveWindow(other.id(), 1 << 20, 1 << 20);
    EXPECT_EQ(other.place().x, right);
    EXPECT_EQ(other.place().y, bottom);
    x.movePointer(other.id(), 299, 199);
    EXPECT_THROW(x.movePointer(other.id(), 300, 0), std::runtime_error);
    EXPECT_THROW(x.movePointer(other.id(), 0, 200), std::runtime_error);

    x.resizeWindow(other.id(), 400, 250);
    EXPECT_EQ(other.place().x, right - 100);
    EXPECT_EQ(other.place().y, bottom - 50);
    EXPECT_EQ(other.place().width, 400);

    x.moveWindow(other.id(), -50, 20);
    EXPECT_EQ(other.place().x, 0);
    EXPECT_EQ(other.place().y, 20);
    EXPECT_THROW(x.movePointer(other.id(), -1, 0), std::runtime_error);
}

} // namespace
} // namespace kelo
