#pragma once

#include <vector>

namespace kelo {

/// The vector 0, 1, ..., N - 1; the draw groups tell their sampler arrays the unit numbers with it.
template <class T, int N>
class array_generator : public std::vector<T> {
public:
    array_generator() {
        this->reserve(N);
        for (int i = 0; i < N; ++i) {
            this->push_back(static_cast<T>(i));
        }
    }
};

} // namespace kelo
