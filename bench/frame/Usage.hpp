#pragma once

#include <cstddef>

namespace kelo::bench {

/// What the process has used up to one moment: its clocks and its count of heap allocations.
/// The difference of two readings is what happened between them.
struct Usage {
    double wall = 0.0;           ///< seconds on a steady clock
    double process = 0.0;        ///< CPU seconds of every thread, the driver's rasterisers included
    double mainThread = 0.0;     ///< CPU seconds of the calling thread alone
    std::size_t allocations = 0; ///< calls of the global operator new

    static Usage Now();
};

} // namespace kelo::bench
