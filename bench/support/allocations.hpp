#pragma once

#include <cstddef>

namespace kelo::bench {

/// Calls of the global operator new since the program started, every thread's. A program linked
/// with the support library counts through its replacements of the allocation functions; the
/// driver allocates with malloc and is not counted.
std::size_t allocations();

} // namespace kelo::bench
