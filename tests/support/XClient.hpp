#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib's own name for Display

namespace kelo::test {

/// A connection to the X server, to look at and act on another process's window as a user would.
class XClient {
public:
    /// Connects to $DISPLAY; throws std::runtime_error when there is none.
    XClient();
    ~XClient();

    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    /// The top-level window of the process, if it has one yet.
    std::optional<unsigned long> findWindow(pid_t pid) const;
    std::string title(unsigned long window) const;
    /// Sends the window manager's close request (WM_DELETE_WINDOW), as a close button does.
    void requestClose(unsigned long window) const;

private:
    _XDisplay* m_display = nullptr;
};

} // namespace kelo::test
