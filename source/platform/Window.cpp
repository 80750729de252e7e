#include <kelo/platform/Window.hpp>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace kelo {
namespace {

// Whether GLFW could be initialised, which it cannot without a display.
bool glfwReady = false;
// Whether a headless window was opened: until then EGL, and the driver it loads, stay untouched.
bool eglReady = false;

std::chrono::steady_clock::time_point firstWindowTime() {
    static const auto time = std::chrono::steady_clock::now();
    return time;
}

std::runtime_error eglFailure(const std::string& what) {
    std::ostringstream message;
    message << what << ": EGL error 0x" << std::hex << eglGetError() << '.';
    return std::runtime_error(message.str());
}

/// The display of every headless context: Mesa's surfaceless platform, which needs no server.
EGLDisplay headlessDisplay() {
#ifdef __EMSCRIPTEN__
    // A page's canvas is its only framebuffer.
    throw std::runtime_error("Cannot open a headless window in a browser.");
#else
    static const EGLDisplay display = [] {
        const char* const extensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (!extensions || !std::strstr(extensions, "EGL_MESA_platform_surfaceless")) {
            throw std::runtime_error("Cannot open a headless window: EGL has no surfaceless "
                                     "platform.");
        }
        const EGLDisplay made =
            eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (made == EGL_NO_DISPLAY || eglInitialize(made, nullptr, nullptr) != EGL_TRUE) {
            throw eglFailure("Cannot initialize EGL");
        }
        eglReady = true;
        return made;
    }();
    return display;
#endif
}

EGLint configAttribute(EGLConfig config, EGLint name) {
    EGLint value = 0;
    eglGetConfigAttrib(headlessDisplay(), config, name, &value);
    return value;
}

/// A configuration with a window's framebuffer: 8 bits a channel, and depth and stencil buffers
/// of the sizes asked for or the nearest above.
EGLConfig headlessConfig(const WindowOptions& options) {
    const std::array<EGLint, 17> wanted{EGL_SURFACE_TYPE,
                                        EGL_PBUFFER_BIT,
                                        EGL_RENDERABLE_TYPE,
                                        EGL_OPENGL_BIT,
                                        EGL_RED_SIZE,
                                        8,
                                        EGL_GREEN_SIZE,
                                        8,
                                        EGL_BLUE_SIZE,
                                        8,
                                        EGL_ALPHA_SIZE,
                                        8,
                                        EGL_DEPTH_SIZE,
                                        options.depthBits,
                                        EGL_STENCIL_SIZE,
                                        options.stencilBits,
                                        EGL_NONE};
    EGLint count = 0;
    eglChooseConfig(headlessDisplay(), wanted.data(), nullptr, 0, &count);
    std::vector<EGLConfig> configs(static_cast<std::size_t>(count));
    eglChooseConfig(headlessDisplay(), wanted.data(), configs.data(), count, &count);
    // EGL ranks deeper colour first, then the least depth and stencil at or above those asked.
    const auto found = std::find_if(configs.begin(), configs.end(), [](EGLConfig config) {
        return configAttribute(config, EGL_RED_SIZE) == 8 &&
               configAttribute(config, EGL_GREEN_SIZE) == 8 &&
               configAttribute(config, EGL_BLUE_SIZE) == 8 &&
               configAttribute(config, EGL_ALPHA_SIZE) == 8;
    });
    if (found == configs.end()) {
        throw std::runtime_error("Cannot open Window.");
    }
    return *found;
}

/// The context's attributes, set only where they differ from EGL's defaults as GLFW does.
std::vector<EGLint> contextAttributes(const WindowOptions& options) {
    std::vector<EGLint> attributes;
    if (options.versionMajor != 1 || options.versionMinor != 0) {
        attributes.insert(attributes.end(), {EGL_CONTEXT_MAJOR_VERSION, options.versionMajor,
                                             EGL_CONTEXT_MINOR_VERSION, options.versionMinor});
    }
    if (options.profile != WindowOptions::Profile::Any) {
        attributes.insert(attributes.end(), {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                             options.profile == WindowOptions::Profile::Core
                                                 ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT
                                                 : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT});
    }
    if (options.forwardCompatible) {
        attributes.insert(attributes.end(), {EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE, EGL_TRUE});
    }
    if (options.debug) {
        attributes.insert(attributes.end(), {EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE});
    }
    attributes.push_back(EGL_NONE);
    return attributes;
}

EGLSurface headlessSurface(EGLConfig config, unsigned short width, unsigned short height) {
    const std::array<EGLint, 5> size{EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(headlessDisplay(), config, size.data());
    if (surface == EGL_NO_SURFACE) {
        throw eglFailure("Cannot make a headless framebuffer of " + std::to_string(width) + " x " +
                         std::to_string(height));
    }
    return surface;
}

// A thread has one current context of either kind: the other kind's must go before one is made
// current.
void releaseGlfw() {
    if (glfwReady && glfwGetCurrentContext()) {
        glfwMakeContextCurrent(nullptr);
    }
}

void releaseHeadless() {
    if (eglReady && eglGetCurrentContext() != EGL_NO_CONTEXT) {
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
}

void makeGlfwCurrent(GLFWwindow* window) {
    releaseHeadless();
    if (glfwReady) {
        glfwMakeContextCurrent(window);
    }
}

void makeHeadlessCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context) {
    releaseGlfw();
    eglMakeCurrent(display, draw, read, context);
}

/// Draws into the current headless context's framebuffer as its front buffer, its only one.
/// Mesa draws to it as GL_BACK too, but clears it by index (glClearBufferfv) only as GL_FRONT.
void drawToTheFront() {
#ifndef __EMSCRIPTEN__
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_FRONT);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
#endif
}

/// Puts back, when it goes, the context that was current when it was made, whichever its kind.
class KeepCurrentContext {
public:
    KeepCurrentContext() {
        if (eglReady) {
            m_display = eglGetCurrentDisplay();
            m_draw = eglGetCurrentSurface(EGL_DRAW);
            m_read = eglGetCurrentSurface(EGL_READ);
            m_context = eglGetCurrentContext();
        }
    }
    KeepCurrentContext(const KeepCurrentContext&) = delete;
    KeepCurrentContext& operator=(const KeepCurrentContext&) = delete;
    ~KeepCurrentContext() {
        if (m_context != EGL_NO_CONTEXT) {
            makeHeadlessCurrent(m_display, m_draw, m_read, m_context);
        } else {
            makeGlfwCurrent(m_window);
        }
    }

private:
    GLFWwindow* m_window = glfwReady ? glfwGetCurrentContext() : nullptr;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLSurface m_draw = EGL_NO_SURFACE;
    EGLSurface m_read = EGL_NO_SURFACE;
    EGLContext m_context = EGL_NO_CONTEXT;
};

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

namespace {

#ifdef __EMSCRIPTEN__
// A browser hands the page its input between frames, not within glfwPollEvents: it is held until
// the next poll, which hands it to the windows as glfwPollEvents does on the desktop.
std::vector<std::function<void()>>& heldInput() {
    static std::vector<std::function<void()>> held;
    return held;
}

template <auto callback>
struct Held;

template <typename... Arguments, void (*callback)(GLFWwindow*, Arguments...)>
struct Held<callback> {
    static void call(GLFWwindow* handle, Arguments... arguments) {
        heldInput().push_back([=] { callback(handle, arguments...); });
    }
};
#endif

/// The GLFW callback that passes input on to `callback`: at once, or in a browser at the next poll.
template <auto callback>
constexpr auto input() {
#ifdef __EMSCRIPTEN__
    return &Held<callback>::call;
#else
    return callback;
#endif
}

} // namespace

Window::Window() {
    firstWindowTime();
    glfwReady = glfwInit() == GLFW_TRUE;
}

Window::~Window() {
    if (m_window) {
        glfwHideWindow(m_window);
        glfwSetWindowUserPointer(m_window, nullptr);
    }
    std::erase(openWindows(), this);
}

void Window::open(const std::string& title, unsigned short width, unsigned short height) {
    if (m_window || m_context) {
        return;
    }
    create(title, width, height);
    glfwSwapInterval(0);
}

void Window::open(const std::string& title, unsigned short width, unsigned short height,
                  const WindowOptions& options) {
    if (m_window || m_context) {
        return;
    }
    if (options.headless == WindowOptions::Headless::Always ||
        (options.headless == WindowOptions::Headless::WithoutDisplay && !glfwReady)) {
        createHeadless(width, height, options);
    } else {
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
    }
    if (options.frameRateCap > 0.0) {
        m_framePeriod = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / options.frameRateCap));
    }
}

void Window::create(const std::string& title, unsigned short width, unsigned short height) {
    if (!glfwReady) {
        throw std::runtime_error("Cannot initialize GLFW.");
    }
    // GLFW makes the new context current for a while, which it cannot while a headless one is.
    releaseHeadless();
    m_window = glfwCreateWindow(width, height, title.c_str(), nullptr, nullptr);
    if (!m_window) {
        throw std::runtime_error("Cannot open Window.");
    }
    glfwMakeContextCurrent(m_window);
    loadOpenGl(width, height);

    glfwSetWindowUserPointer(m_window, this);
    openWindows().push_back(this);
    glfwSetKeyCallback(m_window, input<&WindowCallbacks::key>());
    glfwSetMouseButtonCallback(m_window, input<&WindowCallbacks::button>());
    glfwSetCursorPosCallback(m_window, input<&WindowCallbacks::cursor>());
    glfwSetScrollCallback(m_window, input<&WindowCallbacks::scroll>());
    glfwSetCharCallback(m_window, input<&WindowCallbacks::character>());
    glfwSetWindowCloseCallback(m_window, input<&WindowCallbacks::close>());
    glfwSetWindowSizeCallback(m_window, input<&WindowCallbacks::size>());
    glfwSetFramebufferSizeCallback(m_window, input<&WindowCallbacks::framebufferSize>());
    glfwSetWindowFocusCallback(m_window, input<&WindowCallbacks::focus>());
    glfwGetCursorPos(m_window, &m_cursor.x, &m_cursor.y);
    glfwGetFramebufferSize(m_window, &m_framebufferSize.x, &m_framebufferSize.y);
}

void Window::createHeadless(unsigned short width, unsigned short height,
                            const WindowOptions& options) {
    const EGLConfig config = headlessConfig(options);
    eglBindAPI(EGL_OPENGL_API);
    const std::vector<EGLint> attributes = contextAttributes(options);
    const EGLContext context =
        eglCreateContext(headlessDisplay(), config, EGL_NO_CONTEXT, attributes.data());
    if (context == EGL_NO_CONTEXT) {
        throw std::runtime_error("Cannot open Window.");
    }
    m_surface = headlessSurface(config, width, height);
    m_config = config;
    m_context = context;
    makeCurrent();
    loadOpenGl(width, height);
    drawToTheFront();
    openWindows().push_back(this);
    m_framebufferSize = {width, height};
}

void Window::loadOpenGl(unsigned short width, unsigned short height) {
    // GLEW built for GLX loads OpenGL's entry points, then GLX's, which a headless context has
    // no display for.
    const GLenum loaded = glewInit();
#ifdef __EMSCRIPTEN__
    if (loaded != GLEW_OK) {
#else
    if (loaded != GLEW_OK && !(headless() && loaded == GLEW_ERROR_NO_GLX_DISPLAY)) {
#endif
        throw std::runtime_error("Cannot initialize GLEW.");
    }
    glViewport(0, 0, width, height);
}

void Window::makeCurrent() const {
    if (m_window) {
        if (glfwGetCurrentContext() != m_window) {
            makeGlfwCurrent(m_window);
        }
    } else if (m_context) {
        makeHeadlessCurrent(headlessDisplay(), m_surface, m_surface, m_context);
    }
}

void Window::close() {
    if (m_window) {
        glfwSetWindowShouldClose(m_window, GLFW_TRUE);
    }
    if (m_context) {
        m_closeRequested = true;
    }
}

void Window::cancelClose() {
    if (m_window) {
        glfwSetWindowShouldClose(m_window, GLFW_FALSE);
    }
    m_closeRequested = false;
}

bool Window::isOpen() const {
    if (m_window) {
        return !glfwWindowShouldClose(m_window);
    }
    return m_context && !m_closeRequested;
}

unsigned short Window::width() const {
    int width = m_framebufferSize.x;
    if (m_window) {
        glfwGetWindowSize(m_window, &width, nullptr);
    }
    return static_cast<unsigned short>(width);
}

unsigned short Window::height() const {
    int height = m_framebufferSize.y;
    if (m_window) {
        glfwGetWindowSize(m_window, nullptr, &height);
    }
    return static_cast<unsigned short>(height);
}

void Window::resize(unsigned short width, unsigned short height) {
    if (m_window) {
        glfwSetWindowSize(m_window, width, height);
    } else if (m_context) {
        const EGLSurface replaced = m_surface;
        m_surface = headlessSurface(m_config, width, height);
        const auto takeTheNewSurface = [this] {
            makeCurrent();
            drawToTheFront();
        };
        if (eglGetCurrentContext() == m_context) {
            takeTheNewSurface();
        } else {
            const KeepCurrentContext previous;
            takeTheNewSurface();
        }
        eglDestroySurface(headlessDisplay(), replaced);
        m_framebufferSize = {width, height};
        m_resizePending = true;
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
    if (glfwReady) {
        glfwPollEvents();
    }
#ifdef __EMSCRIPTEN__
    for (const std::function<void()>& deliver : std::exchange(heldInput(), {})) {
        deliver();
    }
#endif
}

void Window::beginPoll() {
    // A close still standing since the last poll went through; a cancelled one shows the window
    // again.
    const bool shown = m_window && !glfwWindowShouldClose(m_window);
    if (m_window && shown != (glfwGetWindowAttrib(m_window, GLFW_VISIBLE) == GLFW_TRUE)) {
        if (shown) {
            glfwShowWindow(m_window);
        } else {
            glfwHideWindow(m_window);
        }
    }
    m_events.clear();
    m_keysPressed.reset();
    m_keysReleased.reset();
    m_buttonsPressed.reset();
    m_buttonsReleased.reset();
    m_scroll = glm::dvec2(0.0);
    // A headless resize is reported by the poll after it, as a window manager's would be.
    if (m_resizePending) {
        m_resizePending = false;
        Event event;
        event.size = m_framebufferSize;
        event.type = Event::Type::Resized;
        record(event);
        event.type = Event::Type::FramebufferResized;
        record(event);
    }
}

void Window::record(const Event& event) {
    m_events.push_back(event);
}

void Window::swapBuffers() {
    if (!m_window && !m_context) {
        return;
    }
#ifndef __EMSCRIPTEN__ // the browser paces a page's frames itself
    if (m_framePeriod.count() > 0) {
        const auto now = std::chrono::steady_clock::now();
        if (now < m_nextSwap) {
            std::this_thread::sleep_until(m_nextSwap);
        }
        // A late frame starts the next period from now rather than rushing to catch up.
        m_nextSwap = std::max(m_nextSwap, now) + m_framePeriod;
    }
#endif
    // A headless window's framebuffer is a single one: nothing to swap.
    if (m_window) {
        glfwSwapBuffers(m_window);
    }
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
    if (glfwReady) {
        return glfwGetTime();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - firstWindowTime())
        .count();
}

const void* Window::CurrentContext() {
    if (glfwReady) {
        if (GLFWwindow* const window = glfwGetCurrentContext()) {
            return window;
        }
    }
    const EGLContext context = eglReady ? eglGetCurrentContext() : EGL_NO_CONTEXT;
    return context == EGL_NO_CONTEXT ? nullptr : context;
}

void Window::MakeCurrent(const void* context) {
    for (const Window* const window : openWindows()) {
        if (context != nullptr && (context == window->m_window || context == window->m_context)) {
            window->makeCurrent();
            return;
        }
    }
    EGLint config = 0;
    if (context == nullptr) {
        releaseGlfw();
        releaseHeadless();
    } else if (eglReady && eglQueryContext(headlessDisplay(), const_cast<void*>(context),
                                           EGL_CONFIG_ID, &config) == EGL_TRUE) {
        // Its window has gone, and its framebuffer with it: enough to release names.
        makeHeadlessCurrent(headlessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE,
                            const_cast<void*>(context));
    } else {
        // A GLFW window outlives its Window.
        makeGlfwCurrent(static_cast<GLFWwindow*>(const_cast<void*>(context)));
    }
}

void Window::RequireContext() {
    if (!CurrentContext()) {
        throw std::logic_error("No current OpenGL context: a kelo::Window must be open first.");
    }
}

} // namespace kelo
