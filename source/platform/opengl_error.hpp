#pragma once

#include <exception>
#include <ostream>
#include <source_location>

namespace kelo::error {

/// An OpenGL error code with its fixed text.
class opengl_error : public std::exception {
public:
    /// Takes its code from one call of glGetError().
    opengl_error();
    explicit opengl_error(unsigned int code);

    const char* what() const noexcept override;
    unsigned int code() const { return m_code; }

    /// Reads one pending OpenGL error, if any: throws it when `raise` is true, otherwise writes
    /// "file(line : column) : text" to `out`. Further pending codes stay for later calls.
    static void check(bool raise, std::ostream& out, const std::source_location& location);

private:
    unsigned int m_code = 0;
};

} // namespace kelo::error
