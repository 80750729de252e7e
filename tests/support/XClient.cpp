#include "support/XClient.hpp"

#include "support/Child.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace kelo::test {
namespace {

int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

/// While alive, an X error of this client's requests is ignored instead of ending the process, as
/// Xlib's default handler does: a window of another program can go at any moment, even between
/// finding it and reading its properties. Only for the client's own calls: an error of the
/// engine's connection must still show.
class IgnoreErrors {
public:
    explicit IgnoreErrors(Display* display)
        : m_display(display), m_previous(XSetErrorHandler(ignoreError)) {}
    ~IgnoreErrors() {
        XSync(m_display, False); // the errors of requests without a reply arrive here
        XSetErrorHandler(m_previous);
    }

    IgnoreErrors(const IgnoreErrors&) = delete;
    IgnoreErrors& operator=(const IgnoreErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_previous;
};

/// The window's place and size on the root window, its border included.
struct Frame {
    int x = 0, y = 0;
    int width = 0, height = 0;
};

Frame frame(Display* display, ::Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) {
        throw std::runtime_error("no window " + std::to_string(window));
    }
    return {attributes.x, attributes.y, attributes.width + 2 * attributes.border_width,
            attributes.height + 2 * attributes.border_width};
}

/// Moves the window to (x, y), or as near as keeps all of it on the screen, where the pointer
/// can reach every pixel of it.
void moveOnScreen(Display* display, ::Window window, int x, int y) {
    const Frame size = frame(display, window);
    const int screen = DefaultScreen(display);
    x = std::max(0, std::min(x, DisplayWidth(display, screen) - size.width));
    y = std::max(0, std::min(y, DisplayHeight(display, screen) - size.height));
    XMoveWindow(display, window, x, y);
}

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

XClient::XClient() : m_display(XOpenDisplay(nullptr)) {}

XClient::~XClient() {
    if (m_display) {
        XCloseDisplay(m_display);
    }
}

Display* XClient::display() const {
    if (!m_display) {
        throw std::runtime_error("no X display");
    }
    return m_display;
}

std::optional<unsigned long> XClient::findWindow(pid_t pid, const std::string& name) const {
    const IgnoreErrors ignore(display());
    const Atom pidAtom = XInternAtom(display(), "_NET_WM_PID", False);
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::optional<unsigned long> found;
    if (XQueryTree(display(), DefaultRootWindow(display()), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            if (property<pid_t>(display(), children[i], pidAtom, XA_CARDINAL) == pid &&
                (name.empty() || title(children[i]) == name)) {
                found = children[i];
            }
        }
        XFree(children);
    }
    return found;
}

std::string XClient::title(unsigned long window) const {
    const IgnoreErrors ignore(display());
    const Atom name = XInternAtom(display(), "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display(), "UTF8_STRING", False);
    return property<std::string>(display(), window, name, utf8).value_or("");
}

void XClient::requestClose(unsigned long window) const {
    const IgnoreErrors ignore(display());
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display(), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display(), window, False, NoEventMask, &event);
}

void XClient::moveWindow(unsigned long window, int x, int y) const {
    const IgnoreErrors ignore(display());
    moveOnScreen(display(), window, x, y);
    XRaiseWindow(display(), window);
    XSync(display(), False);
}

void XClient::resizeWindow(unsigned long window, unsigned int width, unsigned int height) const {
    const IgnoreErrors ignore(display());
    XResizeWindow(display(), window, width, height);
    // A window grown past the screen's edge comes back onto it.
    const Frame place = frame(display(), window);
    moveOnScreen(display(), window, place.x, place.y);
    XSync(display(), False);
}

bool XClient::fixedSize(unsigned long window) const {
    const IgnoreErrors ignore(display());
    XSizeHints hints{};
    long supplied = 0;
    if (!XGetWMNormalHints(display(), window, &hints, &supplied)) {
        return false;
    }
    return (hints.flags & PMinSize) && (hints.flags & PMaxSize) &&
           hints.min_width == hints.max_width && hints.min_height == hints.max_height;
}

bool XClient::viewable(unsigned long window) const {
    const IgnoreErrors ignore(display());
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display(), window, &attributes) &&
           attributes.map_state == IsViewable;
}

void XClient::focus(unsigned long window) const {
    // Only a window on screen can take the focus; a program's window is found before it is.
    const IgnoreErrors ignore(display());
    eventually(patience, [&] { return viewable(window); });
    XSetInputFocus(display(), window, RevertToPointerRoot, CurrentTime);
    XSync(display(), False);
}

void XClient::movePointer(unsigned long window, int x, int y) const {
    const IgnoreErrors ignore(display());
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    if (!XTranslateCoordinates(display(), window, DefaultRootWindow(display()), x, y, &rootX,
                               &rootY, &child)) {
        throw std::runtime_error("no window " + std::to_string(window));
    }
    // The server would stop the pointer at the screen's edge, over some other pixel.
    const int screen = DefaultScreen(display());
    if (rootX < 0 || rootY < 0 || rootX >= DisplayWidth(display(), screen) ||
        rootY >= DisplayHeight(display(), screen)) {
        throw std::runtime_error("(" + std::to_string(x) + ", " + std::to_string(y) +
                                 ") of window " + std::to_string(window) + " is off the screen");
    }
    XTestFakeMotionEvent(display(), DefaultScreen(display()), rootX, rootY, CurrentTime);
    XSync(display(), False);
}

void XClient::button(unsigned int button, bool press) const {
    XTestFakeButtonEvent(display(), button, press ? True : False, CurrentTime);
    XSync(display(), False);
}

void XClient::click(unsigned long window, int x, int y, unsigned int button) const {
    movePointer(window, x, y);
    this->button(button, true);
    this->button(button, false);
}

void XClient::key(unsigned long keysym, bool press) const {
    XTestFakeKeyEvent(display(), XKeysymToKeycode(display(), keysym), press ? True : False,
                      CurrentTime);
    XSync(display(), False);
}

void XClient::tap(unsigned long keysym) const {
    key(keysym, true);
    key(keysym, false);
}

} // namespace kelo::test
