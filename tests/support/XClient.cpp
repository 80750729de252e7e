#include "support/XClient.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdexcept>

namespace kelo::test {
namespace {

/// The first item of a window property, or nothing.
template <typename T>
std::optional<T> property(Display* display, ::Window window, Atom name, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<T> value;
    if (XGetWindowProperty(display, window, name, 0, 1024, False, type, &actualType, &format,
                           &count, &remaining, &data) == Success &&
        data && count > 0) {
        if constexpr (std::is_same_v<T, std::string>) {
            value = std::string(reinterpret_cast<const char*>(data), count);
        } else {
            value = static_cast<T>(*reinterpret_cast<const unsigned long*>(data));
        }
    }
    if (data) {
        XFree(data);
    }
    return value;
}

} // namespace

XClient::XClient() : m_display(XOpenDisplay(nullptr)) {
    if (!m_display) {
        throw std::runtime_error("no X display");
    }
}

XClient::~XClient() {
    XCloseDisplay(m_display);
}

std::optional<unsigned long> XClient::findWindow(pid_t pid) const {
    const Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::optional<unsigned long> found;
    if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (property<pid_t>(m_display, children[i], pidAtom, XA_CARDINAL) == pid) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

std::string XClient::title(unsigned long window) const {
    const Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    return property<std::string>(m_display, window, name, utf8).value_or("");
}

void XClient::requestClose(unsigned long window) const {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

} // namespace kelo::test
