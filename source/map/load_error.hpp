#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

/// The messages a map load fails with: each names the file it read and what was wrong there.
namespace kelo::load_error {

/// Throws std::runtime_error "FILE: WHAT".
[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what);

/// `text` in double quotes, as messages show the values they name; a long one is cut, so that a
/// message stays short whatever the file holds.
std::string inQuotes(std::string_view text);

/// Where byte `offset` of `text` lies, as a person counts: "line 3, column 11".
std::string position(std::string_view text, std::size_t offset);

} // namespace kelo::load_error
