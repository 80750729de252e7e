/*
 * Turns window events into changes of a view, one at a time and in the order they came, since a
 * scroll zooms about the point that earlier moves left behind.
 */
#include "steering/Steering.hpp"

#include <cmath>

namespace {

constexpr float PanStep = 32.0f;  // window pixels per arrow key press
constexpr float ZoomStep = 1.25f; // per notch of the wheel

} // namespace

// Both are held by reference and must outlive this object; the cursor read here serves a scroll
// that comes before any move.
Steering::Steering(kelo::Window& window, kelo::View& view)
    : m_window(window), m_view(view), m_pointer(window.cursor()) {}

bool Steering::handle(const kelo::Event& event) {
    const glm::vec2 size(m_window.width(), m_window.height());
    switch (event.type) {
    case kelo::Event::Type::KeyPressed:
    case kelo::Event::Type::KeyRepeated:
        switch (event.key) {
        case kelo::Key::Escape:
            m_window.close();
            return true;
        // The view moves the way the arrow points, so the picture the other way.
        case kelo::Key::Left:
            m_view.pan({PanStep, 0.0f}, size);
            return true;
        case kelo::Key::Right:
            m_view.pan({-PanStep, 0.0f}, size);
            return true;
        case kelo::Key::Up:
            m_view.pan({0.0f, PanStep}, size);
            return true;
        case kelo::Key::Down:
            m_view.pan({0.0f, -PanStep}, size);
            return true;
        default:
            return false;
        }
    case kelo::Event::Type::CursorMoved:
        m_pointer = event.position;
        return true;
    case kelo::Event::Type::Scrolled:
        // Notches multiply: an offset of 2 gives 1.25 * 1.25 = 1.5625 and -1 gives 0.8, so equal
        // scrolls up and down cancel out.
        m_view.zoom(std::pow(ZoomStep, static_cast<float>(event.offset.y)),
                    m_view.toWorld(m_pointer, size));
        return true;
    default:
        return false;
    }
}
