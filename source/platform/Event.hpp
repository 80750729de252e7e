#pragma once

#include <kelo/platform/Key.hpp>
#include <kelo/platform/MouseButton.hpp>

#include <glm/glm.hpp>

namespace kelo {

/// One thing that happened to a window, queued by `Window::pollEvents`. Only the fields its type
/// names are meaningful.
struct Event {
    enum class Type : unsigned char {
        KeyPressed,         ///< `key`
        KeyRepeated,        ///< `key`, held long enough for the system to repeat it
        KeyReleased,        ///< `key`
        ButtonPressed,      ///< `button`, `position` the cursor then
        ButtonReleased,     ///< `button`, `position` the cursor then
        CursorMoved,        ///< `position`
        Scrolled,           ///< `offset`: x to the right, y away from the user
        Text,               ///< `character`, a Unicode code point typed
        Closed,             ///< the user asked to close the window; `Window::cancelClose` refuses
        Resized,            ///< `size`, the window's new size in window pixels
        FramebufferResized, ///< `size`, the framebuffer's new size in framebuffer pixels
        FocusGained,
        FocusLost,
    };

    Type type = Type::Closed;
    Key key = Key::Unknown;
    MouseButton button = MouseButton::Left;
    /// The cursor in window pixels, from the window's top left corner, y down.
    glm::dvec2 position{0.0};
    glm::dvec2 offset{0.0};
    char32_t character = 0;
    glm::ivec2 size{0};
};

} // namespace kelo
