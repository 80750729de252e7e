#pragma once

#include <vector>

namespace kelo::bench {

/// The median of `values`, which holds at least one: the middle one, or the mean of the middle
/// two of an even count.
double median(std::vector<double> values);

} // namespace kelo::bench
