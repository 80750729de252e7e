#pragma once

#include <kelo/platform/Event.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/scene/View.hpp>

#include <glm/glm.hpp>

/// How the examples that show a map are moved about: Escape closes the window, the arrow keys pan
/// the view by a step, the wheel zooms it about the pointer.
class Steering {
public:
    Steering(kelo::Window& window, kelo::View& view);

    /// Acts on `event` when it is one of those, or a move of the pointer; says whether it was.
    bool handle(const kelo::Event& event);

private:
    kelo::Window& m_window;
    kelo::View& m_view;
    // Where the pointer was at the last event: one poll may hold a scroll and later moves.
    glm::vec2 m_pointer;
};
