#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// The codecs of a map's layer data. Each writes into storage its caller made, and so allocated
/// and counted, beforehand; each says how much the data holds, up to one more than fits, which
/// tells data too long. Each throws std::runtime_error saying what was wrong in `where` (the
/// layer it decodes for), without the file: the reader adds that.
namespace kelo::layer_data {

/// The most bytes base64 `text` can decode to.
std::size_t base64Size(std::string_view text);

/// Decodes base64 with the whitespace the files put around it, nothing else, into `out`.
std::size_t base64(std::string_view text, std::span<std::uint8_t> out, const std::string& where);

/// Inflates zlib (or gzip) data into `out`.
std::size_t inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool gzip,
                    const std::string& where);

/// Decompresses zstd data into `out`.
std::size_t unzstd(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                   const std::string& where);

/// Reads the gids of comma-separated `text` into `out`; throws when it holds more.
std::size_t csv(std::string_view text, std::span<std::uint32_t> out, const std::string& where);

/// Turns `gids`, as the files store them (four bytes each, least significant first), into
/// numbers, in place.
void littleEndian(std::span<std::uint32_t> gids);

} // namespace kelo::layer_data
