#pragma once

#include <kelo/platform/WindowOptions.hpp>

#include <string>

struct GLFWwindow;

namespace kelo {

/// The program's one window and its OpenGL context. The window is never destroyed, so objects
/// that own OpenGL names can still release them after the `Window` object has gone.
class Window {
public:
    /// Initialises GLFW; throws std::runtime_error when that fails.
    Window();

    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Creates the window, makes its context current, turns vertical sync off, loads OpenGL
    /// through GLEW and sets the viewport to the size. Does nothing once a window exists.
    void open(const std::string& title, unsigned short width, unsigned short height);
    /// The same, with the window and its context made as `options` asks; the window hints are
    /// GLFW's defaults again afterwards. Throws std::runtime_error when the driver cannot make
    /// such a context.
    void open(const std::string& title, unsigned short width, unsigned short height,
              const WindowOptions& options);

    /// Raises the close flag; the window stays on screen.
    void close();
    /// True from `open` until the close flag is raised, by the user or by `close`.
    bool isOpen() const;

    /// The window's current size, asked of GLFW at each call; 0 before `open`.
    unsigned short width() const;
    unsigned short height() const;
    /// Resizes the window; the OpenGL viewport is left as it is.
    void resize(unsigned short width, unsigned short height);

    void setTitle(const std::string& title);
    void pollEvents();
    void swapBuffers();

    /// Seconds since GLFW was initialised.
    static double Time();

private:
    GLFWwindow* m_window = nullptr;
};

} // namespace kelo
