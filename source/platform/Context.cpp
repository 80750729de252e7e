#include <kelo/platform/Context.hpp>

#include <kelo/platform/Window.hpp>

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace kelo {
namespace {

/// Whether the current context keeps GL_QUADS. The version is read from the context itself, as
/// GLEW's flags describe the last context it was initialised on.
bool keepsQuads() {
    int major = 0;
    int minor = 0;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // OpenGL ES (WebGL among it) never had quadrilaterals.
    if (version && std::strncmp(version, "OpenGL ES", 9) == 0) {
        return false;
    }
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2 || major < 3) {
        return true;
    }
    // Forward-compatible contexts drop what their version deprecates; profiles begin at 3.2.
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if ((static_cast<GLuint>(flags) & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0) {
        return false;
    }
    if (major == 3 && minor < 2) {
        return true;
    }
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    return (static_cast<GLuint>(profile) & GL_CONTEXT_CORE_PROFILE_BIT) == 0;
}

int integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

Context::Scope::Scope(const Context& context) : m_previous(Window::CurrentContext()) {
    if (m_previous != context.m_handle) {
        Window::MakeCurrent(context.m_handle);
        m_switched = true;
    }
}

Context::Scope::~Scope() {
    if (m_switched) {
        Window::MakeCurrent(m_previous);
    }
}

Context& Context::Current() {
    Window::RequireContext();
    // Contexts are never destroyed, so no later one takes the address of one known.
    static std::vector<std::unique_ptr<Context>> contexts;
    const void* const current = Window::CurrentContext();
    for (const auto& context : contexts) {
        if (context->m_handle == current) {
            return *context;
        }
    }
    return *contexts.emplace_back(new Context(current));
}

Context::Context(const void* handle)
    : m_handle(handle), m_quads(keepsQuads()), m_largestTexture(integer(GL_MAX_TEXTURE_SIZE)),
      m_textureUnits(integer(GL_MAX_TEXTURE_IMAGE_UNITS)) {}

} // namespace kelo
