#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace kelo {

/// What kelo keeps for one OpenGL context: the facts asked of it once and the objects shared by
/// everything drawn on it. There is one for each context, found through the current one, and it
/// lasts as long as the program, as the contexts do.
class Context {
public:
    /// The programs linked on the context, by the texts of their vertex and fragment stages;
    /// each entry leaves with its program. Untyped, as the shaders sit above this folder.
    using Programs = std::map<std::pair<std::string, std::string>, std::weak_ptr<const void>>;

    /// While alive, the context it was given is current; the one current before is current
    /// again when it goes. Costs a comparison when the context is current already.
    class Scope {
    public:
        explicit Scope(const Context& context);
        ~Scope();

        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        const void* m_previous = nullptr;
        bool m_switched = false;
    };

    /// The holder of the current context, made at the first call on it. Throws std::logic_error,
    /// as `Window::RequireContext` does, unless a context is current.
    static Context& Current();

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    /// Whether the context draws GL_QUADS: unless it is a core profile or forward compatible.
    bool hasQuads() const { return m_quads; }
    /// The largest side of a texture, GL_MAX_TEXTURE_SIZE.
    int largestTexture() const { return m_largestTexture; }
    /// The texture units a fragment stage samples from, GL_MAX_TEXTURE_IMAGE_UNITS.
    int textureUnits() const { return m_textureUnits; }
    /// The programs shared on this context.
    Programs& programs() { return m_programs; }

private:
    /// Asks the facts of `handle`'s context, which is current.
    explicit Context(const void* handle);

    const void* m_handle = nullptr; // as `Window::CurrentContext` names it
    bool m_quads = true;
    int m_largestTexture = 0;
    int m_textureUnits = 0;
    Programs m_programs;
};

} // namespace kelo
