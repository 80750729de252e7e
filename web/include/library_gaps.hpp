// Included first in every C++ source of the browser build: what the browser's C++ library
// (emscripten 3.1.6's) lacks of C++20 and the engine uses, built on what it has.
#pragma once

#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

#ifndef __cpp_lib_bit_cast
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
#endif

namespace kelo_gaps {

// The C library's reading of the text, refusing what from_chars refuses: a space or a '+'
// first, a hexadecimal number.
template <class T, class Read>
from_chars_result readFloating(const char* first, const char* last, T& value, Read read) {
    const string text(first, last);
    if (text.empty() || text.front() == '+' || isspace(static_cast<unsigned char>(text.front())) ||
        text.find_first_of("xX") != string::npos) {
        return {first, errc::invalid_argument};
    }
    char* end = nullptr;
    errno = 0;
    const T parsed = read(text.c_str(), &end);
    const ptrdiff_t count = end - text.c_str();
    if (count == 0) {
        return {first, errc::invalid_argument};
    }
    if (errno == ERANGE) {
        return {first + count, errc::result_out_of_range};
    }
    value = parsed;
    return {first + count, errc()};
}

} // namespace kelo_gaps

inline from_chars_result from_chars(const char* first, const char* last, float& value) {
    return kelo_gaps::readFloating(first, last, value, strtof);
}

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    return kelo_gaps::readFloating(first, last, value, strtod);
}

} // namespace std
