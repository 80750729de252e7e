/*
 * Turns the attribute text of one XML element into checked numbers, flags, colours and choices. An
 * absent attribute yields the caller's fallback, while one that is present but malformed, even
 * empty, goes to an error. The typed reads report through `fail`, `choice` builds its own message,
 * and both use `element` to say where the value stands.
 */
#include <kelo/map/TiledAttributes.hpp>

#include <kelo/map/json_document.hpp>
#include <kelo/map/load_error.hpp>

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <system_error>
#include <type_traits>

namespace kelo {

namespace {

template <typename T>
std::string show(T value) {
    if constexpr (std::is_floating_point_v<T>) {
        return value == std::numeric_limits<T>::lowest() ? "-inf" : "inf";
    } else {
        return std::to_string(value);
    }
}

} // namespace

// Only references are kept, so a node passed as a temporary would dangle once the constructor's
// full expression ends.
TiledAttributes::TiledAttributes(const pugi::xml_node& node, const std::filesystem::path& file)
    : m_node(node), m_file(file) {}

bool TiledAttributes::has(const char* name) const {
    return !m_node.attribute(name).empty();
}

std::string TiledAttributes::text(const char* name, std::string_view otherwise) const {
    const auto attribute = m_node.attribute(name);
    return attribute.empty() ? std::string(otherwise) : std::string(attribute.value());
}

// The fallback is returned as it is, without being held to `low` and `high`, so a caller may use
// an out-of-range value to mean absent.
template <typename T>
T TiledAttributes::number(const char* name, T otherwise, T low, T high) const {
    const auto attribute = m_node.attribute(name);
    if (attribute.empty()) {
        return otherwise;
    }
    const std::string_view value = attribute.value();
    T result{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), result);
    // Requiring the parse to reach the end rejects "12px", which would otherwise read as 12. The
    // negated comparisons also reject NaN, for which every ordered comparison is false.
    if (error != std::errc() || end != value.data() + value.size() || !(result >= low) ||
        !(result <= high)) {
        fail(name, value, "a number from " + show(low) + " to " + show(high));
    }
    return result;
}

// The template's body is visible only in this source file, so a type without an instantiation here
// fails to link.
template int TiledAttributes::number(const char*, int, int, int) const;
template std::uint32_t TiledAttributes::number(const char*, std::uint32_t, std::uint32_t,
                                               std::uint32_t) const;
template std::int64_t TiledAttributes::number(const char*, std::int64_t, std::int64_t,
                                              std::int64_t) const;
template float TiledAttributes::number(const char*, float, float, float) const;
template double TiledAttributes::number(const char*, double, double, double) const;

bool TiledAttributes::flag(const char* name, bool otherwise) const {
    // The fallback takes the same path as real text, spelled so that it passes the check. Matching
    // is case-sensitive: "True" is an error.
    const std::string value = text(name, otherwise ? "1" : "0");
    if (value != "0" && value != "1" && value != "true" && value != "false") {
        fail(name, value, "0 or 1");
    }
    return value == "1" || value == "true";
}

TiledMap::Colour TiledAttributes::colour(const char* name, TiledMap::Colour otherwise) const {
    if (!has(name)) {
        return otherwise;
    }
    const std::string value = text(name);
    std::string_view digits = value;
    if (!digits.empty() && digits.front() == '#') {
        digits.remove_prefix(1);
    }
    std::uint32_t packed = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), packed, 16);
    // The length is tested first, so `front()` is never called on an empty view. Eight hex digits
    // fill the 32 bits exactly, and an "0x" prefix fails because parsing stops at the x.
    if ((digits.size() != 6 && digits.size() != 8) || error != std::errc() ||
        end != digits.data() + digits.size() || digits.front() == '-' || digits.front() == '+') {
        fail(name, value, "a colour #RRGGBB or #AARRGGBB");
    }
    const auto byte = [packed](int shift) {
        return static_cast<std::uint8_t>((packed >> shift) & 0xffu);
    };
    // "#80FF0000" gives red 255, green 0, blue 0, alpha 128. Six digits leave the top byte 0, so
    // alpha is set to 255 instead of being read from it.
    return {byte(16), byte(8), byte(0), digits.size() == 8 ? byte(24) : std::uint8_t{255}};
}

std::size_t TiledAttributes::choice(const char* name, std::span<const char* const> names,
                                    std::size_t otherwise, const char* what) const {
    if (!has(name)) {
        return otherwise;
    }
    const std::string value = text(name);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (value == names[i]) {
            return i;
        }
    }
    // Reached when no name matches exactly; nothing is returned after it, so this call must not
    // come back.
    load_error::fail(m_file, "unknown " + std::string(what) + " " + load_error::inQuotes(value) +
                                 " in " + element());
}

std::string TiledAttributes::element() const {
    const std::string kind = m_node.name();
    // Translated nodes are named without angle brackets: `layer "ground"` instead of `<layer>
    // "ground"`.
    std::string where = json_document::translated(m_node) ? kind : "<" + kind + ">";
    if (const auto name = m_node.attribute("name"); !name.empty()) {
        where += " " + load_error::inQuotes(name.value());
    }
    return where;
}

void TiledAttributes::fail(const char* name, std::string_view value,
                           const std::string& expected) const {
    // The attribute's name follows the same split: `"width": ` for a translated node, `attribute
    // width=` otherwise.
    const std::string what = json_document::translated(m_node)
                                 ? "\"" + std::string(name) + "\": "
                                 : "attribute " + std::string(name) + "=";
    load_error::fail(m_file, what + load_error::inQuotes(value) + " of " + element() + " is not " +
                                 expected);
}

} // namespace kelo
