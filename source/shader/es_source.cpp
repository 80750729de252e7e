/*
 * Rewrites the version line of a desktop shader for WebGL2 and keeps the text around it.
 */
#include <kelo/shader/es_source.hpp>

#include <string_view>

namespace kelo {

std::string es_source(const std::string& code) {
    constexpr std::string_view version = "#version ";
    const std::size_t start = code.find(version);
    if (start == std::string::npos || code.compare(start + version.size(), 6, "300 es") == 0) {
        return code;
    }
    const std::size_t end = code.find('\n', start);
    // From `#version 330 core` to its newline everything is replaced; when no newline follows,
    // nothing is left to append.
    return code.substr(0, start) +
           "#version 300 es\nprecision highp float;\nprecision highp int;\n"
           "precision highp sampler2D;\nprecision highp sampler2DArray;\n" +
           (end == std::string::npos ? std::string() : code.substr(end + 1));
}

} // namespace kelo
