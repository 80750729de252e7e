#include <kelo/map/load_error.hpp>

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

} // namespace kelo::load_error
