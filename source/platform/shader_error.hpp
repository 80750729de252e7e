#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace kelo::error {

/// A failed shader compilation or program link, with the shader file's canonical path when known.
class shader_error : public std::exception {
public:
    /// `file` may be null; when given it must exist, since its canonical path names it.
    shader_error(const char* log, const std::filesystem::path* file);

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

} // namespace kelo::error
