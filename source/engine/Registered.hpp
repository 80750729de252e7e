#pragma once

#include <vector>

namespace kelo {

class Layer;

/// What a layer holds by address, a draw group or a renderer. It tells the layers that hold it
/// when it goes, so that none is left holding it dangling, and, through its derived class's move,
/// when it moves, so that they hold it at its new address: what an image does for its groups.
class Registered {
protected:
    Registered() = default;
    /// A copy is held by no layer.
    Registered(const Registered&) noexcept {}
    /// Stays in its own layers.
    Registered& operator=(const Registered&) noexcept { return *this; }
    /// Leaves every layer that holds it.
    ~Registered();

    /// Leaves its own layers, then takes `other`'s place in the layers that hold it; `other` is
    /// left in none. Called by a move once the derived class's part is far enough built that the
    /// layers can hold it as that class.
    void takeOver(Registered& other) noexcept;

private:
    friend class Layer;

    void leave() noexcept;

    // One entry for each registration: a layer may hold the same group under several keys.
    // Changed through a const object by the layers, which hold what they draw const.
    mutable std::vector<Layer*> m_layers;
};

} // namespace kelo
