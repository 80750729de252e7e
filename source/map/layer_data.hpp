#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The codecs of a map's layer data. Each throws std::runtime_error saying what was wrong in
/// `where` (the layer it decodes for), without the file: the reader adds that.
namespace kelo::layer_data {

/// Base64 with the whitespace the files put around it, nothing else.
std::vector<std::uint8_t> base64(std::string_view text, const std::string& where);

/// Inflates zlib (or gzip) data to at most `expected` + 1 bytes: one more than a layer needs
/// tells data too long. The output grows with what the stream gives, so that a small corrupt
/// input claiming a large layer allocates little.
std::vector<std::uint8_t> inflate(const std::vector<std::uint8_t>& in, std::size_t expected,
                                  bool gzip, const std::string& where);

/// Decompresses zstd data, as `inflate` does.
std::vector<std::uint8_t> unzstd(const std::vector<std::uint8_t>& in, std::size_t expected,
                                 const std::string& where);

/// Appends the gids of comma-separated `text` to `gids`, refusing more than `expected` in all.
void csv(std::string_view text, std::vector<std::uint32_t>& gids, std::size_t expected,
         const std::string& where);

} // namespace kelo::layer_data
