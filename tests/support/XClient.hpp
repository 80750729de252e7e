#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's own name for Display

namespace kelo::test {

/// A connection to the X server, to look at and act on another process's window as a user would.
/// A window that is gone reads as having no title and no properties: X errors never end the
/// process.
class XClient {
public:
    /// Connects to $DISPLAY. Without one, each call throws std::runtime_error: a fixture can hold
    /// one and still skip in a run without a display.
    XClient();
    ~XClient();

    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    /// The top-level window of the process, if it has one yet; with a `title`, the one of that
    /// title.
    std::optional<unsigned long> findWindow(pid_t pid, const std::string& title = "") const;
    std::string title(unsigned long window) const;
    /// Sends the window manager's close request (WM_DELETE_WINDOW), as a close button does.
    void requestClose(unsigned long window) const;

    /// Moves (and raises) or resizes the window as a window manager would, and waits for the
    /// server; the window is kept whole on the screen, as near to (x, y) as the screen's size lets
    /// it. Throws std::runtime_error when the window is gone.
    void moveWindow(unsigned long window, int x, int y) const;
    void resizeWindow(unsigned long window, unsigned int width, unsigned int height) const;
    /// Whether the window asks the window manager for one size only (its minimum and maximum).
    bool fixedSize(unsigned long window) const;
    /// Whether the window is on screen: mapped, and its parents too.
    bool viewable(unsigned long window) const;
    /// Gives the window the keyboard focus, once it is on screen.
    void focus(unsigned long window) const;

    /// Input through XTest, as from the devices: the pointer moved to (x, y) pixels from the
    /// window's top left corner; button 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down;
    /// a key by its X keysym (XK_...). Throws std::runtime_error when (x, y) is off the screen,
    /// where the pointer cannot go.
    void movePointer(unsigned long window, int x, int y) const;
    void button(unsigned int button, bool press) const;
    void click(unsigned long window, int x, int y, unsigned int button = 1) const;
    void key(unsigned long keysym, bool press) const;
    void tap(unsigned long keysym) const;

private:
    _XDisplay* display() const;

    _XDisplay* m_display = nullptr;
};

} // namespace kelo::test
