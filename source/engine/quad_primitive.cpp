#include <kelo/engine/quad_primitive.hpp>

#include <kelo/platform/Window.hpp>

#include <cstdio>
#include <utility>
#include <vector>

namespace kelo {
namespace {

/// Whether the current context keeps GL_QUADS. The version is read from the context itself, as
/// GLEW's flags describe the last context it was initialised on.
bool hasQuads() {
    int major = 0;
    int minor = 0;
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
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

} // namespace

Primitive_t quad_primitive() {
    // Windows are never destroyed, so no other context takes the address of one asked before.
    static std::vector<std::pair<const void*, Primitive_t>> asked;
    const void* const current = Window::CurrentContext();
    for (const auto& [context, primitive] : asked) {
        if (context == current) {
            return primitive;
        }
    }
    return asked.emplace_back(current, hasQuads() ? Quadrilaterals : TriangleFan).second;
}

} // namespace kelo
