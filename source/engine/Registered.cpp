#include <kelo/engine/Registered.hpp>

#include <kelo/engine/Layer.hpp>

#include <utility>

namespace kelo {

Registered::~Registered() {
    leave();
}

void Registered::takeOver(Registered& other) noexcept {
    if (&other == this) {
        return;
    }
    leave();
    m_layers = std::exchange(other.m_layers, {});
    for (Layer* const layer : m_layers) {
        layer->moved(other, *this);
    }
}

// Each layer told lets go of every registration it has of this object, or is itself destroyed,
// which does the same.
void Registered::leave() noexcept {
    while (!m_layers.empty()) {
        m_layers.back()->gone(*this);
    }
}

} // namespace kelo
