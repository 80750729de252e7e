/*
 * Words the errors of a map load: two helpers return quoted values and text positions as strings,
 * and only fail throws.
 */
#include <kelo/map/load_error.hpp>

#include <algorithm>
#include <cstddef>
#include <stdexcept>

namespace kelo::load_error {

void fail(const std::filesystem::path& file, const std::string& what) {
    throw std::runtime_error(file.string() + ": " + what);
}

std::string inQuotes(std::string_view text) {
    constexpr std::size_t longest = 200;
    if (text.size() > longest) {
        return "\"" + std::string(text.substr(0, longest)) + "…\"";
    }
    return "\"" + std::string(text) + "\"";
}

std::string position(std::string_view text, std::size_t offset) {
    // An offset past the end counts as the end itself.
    const std::string_view before = text.substr(0, std::min(offset, text.size()));
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const std::size_t lineStart = before.rfind('\n');
    // Columns count bytes from 1: in "ab\ncd", offset 4 has the newline at 2, so 4 - 3 + 1 gives
    // column 2.
    const std::size_t column =
        before.size() - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

} // namespace kelo::load_error
