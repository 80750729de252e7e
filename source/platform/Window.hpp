#pragma once

#include <kelo/platform/Event.hpp>
#include <kelo/platform/Key.hpp>
#include <kelo/platform/MouseButton.hpp>
#include <kelo/platform/WindowOptions.hpp>

#include <glm/glm.hpp>

#include <bitset>
#include <chrono>
#include <string>
#include <vector>

struct GLFWwindow;

namespace kelo {

/// A window, its OpenGL context and its input, or a headless one: a context of its own through
/// EGL with a framebuffer of the window's size and no display. The GLFW window and the headless
/// context are never destroyed, so objects that own OpenGL names can still release them after
/// the `Window` object has gone. Several can be open at once; each sees only its own input,
/// and objects are made on the current context.
class Window {
public:
    /// Initialises GLFW where a display can be opened; without one, only a headless window opens.
    Window();
    /// Stops the window's input from reaching this object and takes the window off the screen;
    /// the GLFW window stays.
    ~Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Creates the window, makes its context current, turns vertical sync off, loads OpenGL
    /// through GLEW and sets the viewport to the size. Does nothing once this object has a window.
    /// Throws std::runtime_error ("Cannot initialize GLFW.") when no display could be opened.
    void open(const std::string& title, unsigned short width, unsigned short height);
    /// The same, with the window, its context and its frame pacing as `options` asks, headless
    /// where they say so; the window hints are GLFW's defaults again afterwards. Throws
    /// std::runtime_error when the driver cannot make such a context.
    void open(const std::string& title, unsigned short width, unsigned short height,
              const WindowOptions& options);

    /// Makes the window's context the current one, for a program that draws in several windows;
    /// a window's costs a comparison when it is current already.
    void makeCurrent() const;
    /// Whether the window is headless, as its options asked or because no display could be opened.
    bool headless() const { return m_context != nullptr; }

    /// Raises the close flag; the window leaves the screen at the next `pollEvents` unless
    /// `cancelClose` comes first.
    void close();
    /// Lowers the close flag again, for a program that answers a close request (a `Closed`
    /// event) with a question: the window is open as before, and a later request closes it. A
    /// window already off the screen comes back at the next `pollEvents`.
    void cancelClose();
    /// True from `open` until the close flag is raised, by the user or by `close` (only by
    /// `close` for a headless window), and again after `cancelClose`.
    bool isOpen() const;

    /// The window's current size in window pixels, asked of GLFW at each call; 0 before `open`.
    /// The cursor is measured in these.
    unsigned short width() const;
    unsigned short height() const;
    /// The size in pixels of the window's framebuffer, which OpenGL draws to: on a high-DPI
    /// screen it differs from the window's size. Follows resizes as `pollEvents` reports them.
    glm::ivec2 framebufferSize() const { return m_framebufferSize; }
    /// Resizes the window; the OpenGL viewport is left as it is. A headless window takes its new
    /// size, and a new blank framebuffer, at once; the next `pollEvents` reports it.
    void resize(unsigned short width, unsigned short height);

    void setTitle(const std::string& title);
    /// Empties the event queue and the pressed and released sets of every window, hides each one
    /// whose close flag is raised and shows again each one whose close was cancelled, then hands
    /// GLFW's pending input to the windows it happened to.
    void pollEvents();
    /// Waits as the frame-rate cap asks, if any, then swaps the buffers.
    void swapBuffers();

    /// What happened to the window during the last `pollEvents`, oldest first.
    const std::vector<Event>& events() const { return m_events; }
    /// Whether `key` is held down now, as far as the events told.
    bool isDown(Key key) const;
    /// Whether `key` went down, or up, during the last `pollEvents`.
    bool wasPressed(Key key) const;
    bool wasReleased(Key key) const;
    bool isDown(MouseButton button) const;
    bool wasPressed(MouseButton button) const;
    bool wasReleased(MouseButton button) const;
    /// The cursor in window pixels, from the top left corner, y down.
    glm::dvec2 cursor() const { return m_cursor; }
    /// The scrolling of the last `pollEvents`, summed.
    glm::dvec2 scroll() const { return m_scroll; }
    /// Whether the window has the keyboard focus.
    bool focused() const;

    /// Seconds since GLFW was initialised, or since the first `Window` where there is no display.
    static double Time();
    /// The OpenGL context current on this thread, a window's or a headless one's, as an address
    /// that stays its own while the program runs; null when none is current.
    static const void* CurrentContext();
    /// Makes current the context `CurrentContext` named, whether its `Window` is alive or not;
    /// none for null.
    static void MakeCurrent(const void* context);
    /// Throws std::logic_error unless an OpenGL context is current: every object that makes
    /// OpenGL calls when it is built checks it first.
    static void RequireContext();

private:
    friend struct WindowCallbacks;

    void create(const std::string& title, unsigned short width, unsigned short height);
    void createHeadless(unsigned short width, unsigned short height, const WindowOptions& options);
    void loadOpenGl(unsigned short width, unsigned short height);
    void beginPoll();
    void record(const Event& event);

    GLFWwindow* m_window = nullptr;
    // A headless window's EGL objects: its configuration, its context and the pbuffer that
    // stands for the window.
    void* m_config = nullptr;
    void* m_context = nullptr;
    void* m_surface = nullptr;
    bool m_closeRequested = false;
    bool m_resizePending = false;
    std::vector<Event> m_events;
    std::bitset<349> m_keysDown; // indexed by GLFW key code, the last being 348
    std::bitset<349> m_keysPressed;
    std::bitset<349> m_keysReleased;
    std::bitset<8> m_buttonsDown;
    std::bitset<8> m_buttonsPressed;
    std::bitset<8> m_buttonsReleased;
    glm::dvec2 m_cursor{0.0};
    glm::dvec2 m_scroll{0.0};
    glm::ivec2 m_framebufferSize{0};
    std::chrono::steady_clock::duration m_framePeriod{0};
    std::chrono::steady_clock::time_point m_nextSwap;
};

} // namespace kelo
