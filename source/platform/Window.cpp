#include <kelo/platform/Window.hpp>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <stdexcept>

namespace kelo {
namespace {

int profileHint(WindowOptions::Profile profile) {
    switch (profile) {
    case WindowOptions::Profile::Core:
        return GLFW_OPENGL_CORE_PROFILE;
    case WindowOptions::Profile::Compatibility:
        return GLFW_OPENGL_COMPAT_PROFILE;
    case WindowOptions::Profile::Any:
        break;
    }
    return GLFW_OPENGL_ANY_PROFILE;
}

int flag(bool value) {
    return value ? GLFW_TRUE : GLFW_FALSE;
}

/// Hints last only for the window they were set for.
struct DefaultHintsAfterwards {
    DefaultHintsAfterwards() = default;
    DefaultHintsAfterwards(const DefaultHintsAfterwards&) = delete;
    DefaultHintsAfterwards& operator=(const DefaultHintsAfterwards&) = delete;
    ~DefaultHintsAfterwards() { glfwDefaultWindowHints(); }
};

} // namespace

Window::Window() {
    if (glfwInit() != GLFW_TRUE) {
        throw std::runtime_error("Cannot initialize GLFW.");
    }
}

void Window::open(const std::string& title, unsigned short width, unsigned short height) {
    if (m_window) {
        return;
    }
    m_window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!m_window) {
        throw std::runtime_error("Cannot open Window.");
    }
    glfwMakeContextCurrent(m_window);
    glfwSwapInterval(0);
    if (glewInit() != GLEW_OK) {
        throw std::runtime_error("Cannot initialize GLEW.");
    }
    glViewport(0, 0, width, height);
}

void Window::open(const std::string& title, unsigned short width, unsigned short height,
                  const WindowOptions& options) {
    if (m_window) {
        return;
    }
    const DefaultHintsAfterwards reset;
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, options.versionMajor);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, options.versionMinor);
    glfwWindowHint(GLFW_OPENGL_PROFILE, profileHint(options.profile));
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, flag(options.forwardCompatible));
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, flag(options.debug));
    glfwWindowHint(GLFW_DEPTH_BITS, options.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, options.stencilBits);
    open(title, width, height);
}

void Window::close() {
    if (m_window) {
        glfwSetWindowShouldClose(m_window, GLFW_TRUE);
    }
}

bool Window::isOpen() const {
    return m_window && !glfwWindowShouldClose(m_window);
}

unsigned short Window::width() const {
    int width = 0;
    if (m_window) {
        glfwGetWindowSize(m_window, &width, nullptr);
    }
    return static_cast<unsigned short>(width);
}

unsigned short Window::height() const {
    int height = 0;
    if (m_window) {
        glfwGetWindowSize(m_window, nullptr, &height);
    }
    return static_cast<unsigned short>(height);
}

void Window::resize(unsigned short width, unsigned short height) {
    if (m_window) {
        glfwSetWindowSize(m_window, width, height);
    }
}

void Window::setTitle(const std::string& title) {
    if (m_window) {
        glfwSetWindowTitle(m_window, title.c_str());
    }
}

void Window::pollEvents() {
    glfwPollEvents();
}

void Window::swapBuffers() {
    if (m_window) {
        glfwSwapBuffers(m_window);
    }
}

double Window::Time() {
    return glfwGetTime();
}

} // namespace kelo
