#pragma once

#include <cstdint>
#include <string>

namespace kelo {

/// Names one sprite of a batch until it is removed: the batch's slot, how many times that slot
/// had been filled, so that the id of a removed sprite never names the next one, and the batch
/// that gave it out, so that it never names another batch's sprite (0: made by hand, checked by
/// slot and generation alone).
struct SpriteId {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
    std::uint32_t batch = 0;

    bool operator==(const SpriteId&) const = default;
    /// "slot.generation", as messages name it.
    std::string str() const { return std::to_string(slot) + "." + std::to_string(generation); }
};

} // namespace kelo
