#pragma once

#include <list>

namespace kelo {

/// Turns a template pack of `T` values into a list, in the order of the pack.
template <class T>
class Counter {
public:
    /// A new list of `Values`.
    template <T... Values>
    static std::list<T> Count() {
        std::list<T> list;
        return Count<Values...>(list);
    }

    /// Appends `Values` to `list` and returns a copy of it.
    template <T... Values>
    static std::list<T> Count(std::list<T>& list) {
        (list.push_back(Values), ...);
        return list;
    }
};

} // namespace kelo
