#pragma once

#include <string>
#include <string_view>

namespace kelo {

/// Decodes `utf8` into `out`, replacing each ill-formed sequence with U+FFFD: one replacement
/// per maximal subpart, as Unicode recommends, so that a bad byte never takes a good one with it.
void decodeUtf8(std::string_view utf8, std::u32string& out);

} // namespace kelo
