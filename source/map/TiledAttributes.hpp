#pragma once

#include <kelo/map/TiledMap.hpp>

#include <cstddef>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace pugi {
class xml_node;
}

namespace kelo {

/// Typed, checked reads of one element's attributes: a malformed value is an error naming the
/// file, the element and the value, never a silent 0.
class TiledAttributes {
public:
    /// Reads the attributes of `node`, from `file`; both must outlive this.
    TiledAttributes(const pugi::xml_node& node, const std::filesystem::path& file);

    bool has(const char* name) const;
    /// The text of `name`, or `otherwise` when it is absent.
    std::string text(const char* name, std::string_view otherwise = {}) const;
    /// The number `name`, from `low` to `high`, or `otherwise` when absent. Defined for int,
    /// std::uint32_t, std::int64_t, float and double.
    template <typename T>
    T number(const char* name, T otherwise, T low = std::numeric_limits<T>::lowest(),
             T high = std::numeric_limits<T>::max()) const;
    /// "0", "1", "false" or "true".
    bool flag(const char* name, bool otherwise) const;
    /// "#RRGGBB" or "#AARRGGBB", the "#" optional.
    TiledMap::Colour colour(const char* name, TiledMap::Colour otherwise) const;
    /// One of `names`, as its index; `otherwise` when absent. `what` names the kind of value.
    std::size_t choice(const char* name, std::span<const char* const> names, std::size_t otherwise,
                       const char* what) const;

    /// The element as a message points at it: `<layer> "ground"`.
    std::string element() const;

private:
    [[noreturn]] void fail(const char* name, std::string_view value,
                           const std::string& expected) const;

    const pugi::xml_node& m_node;
    const std::filesystem::path& m_file;
};

} // namespace kelo
