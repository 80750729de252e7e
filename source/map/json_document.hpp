#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace pugi {
class xml_document;
class xml_node;
} // namespace pugi

/// The editor's JSON format read as the TMX document that says the same, element for element, so
/// that one reader holds every rule of the model and this holds only the syntax.
namespace kelo::json_document {

/// Whether `text` is JSON rather than XML: its first character past blanks is '{' or '['.
bool isJson(std::string_view text);

/// The bytes that parsing and translating `text` may hold at most, beyond the text itself: to be
/// counted against a load's budget before `translate` allocates them.
std::size_t treeBytes(std::string_view text);

/// Parses `text`, the JSON file `file`. Throws std::runtime_error naming the file: bad JSON with
/// its line and column.
nlohmann::json parse(std::string_view text, const std::filesystem::path& file);

/// Parses `text`, the JSON file `file`, into `out` as its TMX twin, the top object becoming the
/// element `root` ("map", "tileset" or "template"). Throws std::runtime_error naming the file:
/// bad JSON with its line and column, a member of the wrong type or an unknown layer type.
void translate(std::string_view text, const std::filesystem::path& file, const char* root,
               pugi::xml_document& out);

/// Whether `node` belongs to a document `translate` made, so that messages name what the user
/// wrote.
bool translated(const pugi::xml_node& node);

} // namespace kelo::json_document
