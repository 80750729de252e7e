#pragma once

namespace kelo {

/// A button of the mouse; the values are GLFW's button numbers.
enum class MouseButton : int {
    Left = 0,
    Right = 1,
    Middle = 2,
    Button4 = 3,
    Button5 = 4,
    Button6 = 5,
    Button7 = 6,
    Button8 = 7,
};

} // namespace kelo
