#include <kelo/platform/Window.hpp>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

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

// The windows that have a GLFW window, so that one poll can start a new round for all of them.
std::vector<Window*>& openWindows() {
    static std::vector<Window*> windows;
    return windows;
}

} // namespace

/// GLFW's callbacks, which pass what happened to the `Window` the GLFW window belongs to.
struct WindowCallbacks {
    static Window* of(GLFWwindow* handle) {
        return static_cast<Window*>(glfwGetWindowUserPointer(handle));
    }

    static void key(GLFWwindow* handle, int code, int, int action, int) {
        Window* const window = of(handle);
        if (!window) {
            return;
        }
        Event event;
        event.key = static_cast<Key>(code);
        const bool known = code >= 0 && static_cast<std::size_t>(code) < window->m_keysDown.size();
        const auto index = static_cast<std::size_t>(known ? code : 0);
        if (action == GLFW_PRESS) {
            event.type = Event::Type::KeyPressed;
            if (known) {
                window->m_keysDown.set(index);
                window->m_keysPressed.set(index);
            }
        } else if (action == GLFW_RELEASE) {
            event.type = Event::Type::KeyReleased;
            if (known) {
                window->m_keysDown.reset(index);
                window->m_keysReleased.set(index);
            }
        } else {
            event.type = Event::Type::KeyRepeated;
        }
        window->record(event);
    }

    static void button(GLFWwindow* handle, int code, int action, int) {
        Window* const window = of(handle);
        if (!window || code < 0 || static_cast<std::size_t>(code) >= window->m_buttonsDown.size()) {
            return;
        }
        const auto index = static_cast<std::size_t>(code);
        Event event;
        event.button = static_cast<MouseButton>(code);
        event.position = window->m_cursor;
        if (action == GLFW_PRESS) {
            event.type = Event::Type::ButtonPressed;
            window->m_buttonsDown.set(index);
            window->m_buttonsPressed.set(index);
        } else {
            event.type = Event::Type::ButtonReleased;
            window->m_buttonsDown.reset(index);
            window->m_buttonsReleased.set(index);
        }
        window->record(event);
    }

    static void cursor(GLFWwindow* handle, double x, double y) {
        if (Window* const window = of(handle)) {
            window->m_cursor = {x, y};
            Event event;
            event.type = Event::Type::CursorMoved;
            event.position = window->m_cursor;
            window->record(event);
        }
    }

    static void scroll(GLFWwindow* handle, double x, double y) {
        if (Window* const window = of(handle)) {
            window->m_scroll += glm::dvec2(x, y);
            Event event;
            event.type = Event::Type::Scrolled;
            event.offset = {x, y};
            window->record(event);
        }
    }

    static void character(GLFWwindow* handle, unsigned int codepoint) {
        if (Window* const window = of(handle)) {
            Event event;
            event.type = Event::Type::Text;
            event.character = static_cast<char32_t>(codepoint);
            window->record(event);
        }
    }

    static void close(GLFWwindow* handle) {
        if (Window* const window = of(handle)) {
            Event event;
            event.type = Event::Type::Closed;
            window->record(event);
        }
    }

    static void size(GLFWwindow* handle, int width, int height) {
        if (Window* const window = of(handle)) {
            Event event;
            event.type = Event::Type::Resized;
            event.size = {width, height};
            window->record(event);
        }
    }

    static void framebufferSize(GLFWwindow* handle, int width, int height) {
        if (Window* const window = of(handle)) {
            window->m_framebufferSize = {width, height};
            Event event;
            event.type = Event::Type::FramebufferResized;
            event.size = {width, height};
            window->record(event);
        }
    }

    static void focus(GLFWwindow* handle, int focused) {
        if (Window* const window = of(handle)) {
            Event event;
            event.type = focused == GLFW_TRUE ? Event::Type::FocusGained : Event::Type::FocusLost;
            window->record(event);
        }
    }
};

Window::Window() {
    if (glfwInit() != GLFW_TRUE) {
        throw std::runtime_error("Cannot initialize GLFW.");
    }
}

Window::~Window() {
    if (m_window) {
        glfwSetWindowUserPointer(m_window, nullptr);
        std::erase(openWindows(), this);
    }
}

void Window::open(const std::string& title, unsigned short width, unsigned short height) {
    if (m_window) {
        return;
    }
    create(title, width, height);
    glfwSwapInterval(0);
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
    glfwWindowHint(GLFW_RESIZABLE, flag(options.resizable));
    create(title, width, height);
    glfwSwapInterval(options.verticalSync ? 1 : 0);
    if (options.frameRateCap > 0.0) {
        m_framePeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / options.frameRateCap));
    }
}

void Window::create(const std::string& title, unsigned short width, unsigned short height) {
    m_window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!m_window) {
        throw std::runtime_error("Cannot open Window.");
    }
    glfwMakeContextCurrent(m_window);
    if (glewInit() != GLEW_OK) {
        throw std::runtime_error("Cannot initialize GLEW.");
    }
    glViewport(0, 0, width, height);

    glfwSetWindowUserPointer(m_window, this);
    openWindows().push_back(this);
    glfwSetKeyCallback(m_window, WindowCallbacks::key);
    glfwSetMouseButtonCallback(m_window, WindowCallbacks::button);
    glfwSetCursorPosCallback(m_window, WindowCallbacks::cursor);
    glfwSetScrollCallback(m_window, WindowCallbacks::scroll);
    glfwSetCharCallback(m_window, WindowCallbacks::character);
    glfwSetWindowCloseCallback(m_window, WindowCallbacks::close);
    glfwSetWindowSizeCallback(m_window, WindowCallbacks::size);
    glfwSetFramebufferSizeCallback(m_window, WindowCallbacks::framebufferSize);
    glfwSetWindowFocusCallback(m_window, WindowCallbacks::focus);
    glfwGetCursorPos(m_window, &m_cursor.x, &m_cursor.y);
    glfwGetFramebufferSize(m_window, &m_framebufferSize.x, &m_framebufferSize.y);
}

void Window::makeCurrent() const {
    if (m_window) {
        glfwMakeContextCurrent(m_window);
    }
}

void Window::close() {
    if (m_window) {
        glfwSetWindowShouldClose(m_window, GLFW_TRUE);
    }
}

void Window::cancelClose() {
    if (m_window) {
        glfwSetWindowShouldClose(m_window, GLFW_FALSE);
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
    // GLFW hands out every window's input at once, so every window starts its round here.
    for (Window* const window : openWindows()) {
        window->beginPoll();
    }
    glfwPollEvents();
}

void Window::beginPoll() {
    m_events.clear();
    m_keysPressed.reset();
    m_keysReleased.reset();
    m_buttonsPressed.reset();
    m_buttonsReleased.reset();
    m_scroll = glm::dvec2(0.0);
}

void Window::record(const Event& event) {
    m_events.push_back(event);
}

void Window::swapBuffers() {
    if (!m_window) {
        return;
    }
    if (m_framePeriod.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextSwap) {
            std::this_thread::sleep_until(m_nextSwap);
        }
        // A late frame starts the next period from now rather than rushing to catch up.
        m_nextSwap = std::max(m_nextSwap, now) + m_framePeriod;
    }
    glfwSwapBuffers(m_window);
}

namespace {

bool test(const auto& bits, int code) {
    return code >= 0 && static_cast<std::size_t>(code) < bits.size() &&
           bits.test(static_cast<std::size_t>(code));
}

} // namespace

bool Window::isDown(Key key) const {
    return test(m_keysDown, static_cast<int>(key));
}

bool Window::wasPressed(Key key) const {
    return test(m_keysPressed, static_cast<int>(key));
}

bool Window::wasReleased(Key key) const {
    return test(m_keysReleased, static_cast<int>(key));
}

bool Window::isDown(MouseButton button) const {
    return test(m_buttonsDown, static_cast<int>(button));
}

bool Window::wasPressed(MouseButton button) const {
    return test(m_buttonsPressed, static_cast<int>(button));
}

bool Window::wasReleased(MouseButton button) const {
    return test(m_buttonsReleased, static_cast<int>(button));
}

bool Window::focused() const {
    return m_window && glfwGetWindowAttrib(m_window, GLFW_FOCUSED) == GLFW_TRUE;
}

double Window::Time() {
    return glfwGetTime();
}

void Window::RequireContext() {
    if (!glfwGetCurrentContext()) {
        throw std::logic_error("No current OpenGL context: a kelo::Window must be open first.");
    }
}

} // namespace kelo
