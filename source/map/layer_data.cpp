#include <kelo/map/layer_data.hpp>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kelo::layer_data {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Room for what the stream gives next, doubling up to `expected` + 1 bytes.
std::size_t grow(std::vector<std::uint8_t>& out, std::size_t used, std::size_t expected) {
    const std::size_t size = std::min(expected + 1, std::max<std::size_t>(4096, used * 2));
    out.resize(size);
    return size - used;
}

} // namespace

std::vector<std::uint8_t> base64(std::string_view text, const std::string& where) {
    std::array<int, 256> values{};
    values.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t group = 0;
    int count = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        }
        if (c == '=' && count >= 2) {
            ++padding;
            ++count;
            group <<= 6;
        } else {
            const int value = values[static_cast<unsigned char>(c)];
            if (value < 0 || padding > 0) {
                fail("bad base64 in " + where);
            }
            group = (group << 6) | static_cast<std::uint32_t>(value);
            ++count;
        }
        if (count == 4) {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            if (padding < 2) {
                bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            }
            if (padding < 1) {
                bytes.push_back(static_cast<std::uint8_t>(group));
            }
            group = 0;
            count = 0;
        } else if (padding > 0 && count < 2) {
            fail("bad base64 in " + where);
        }
    }
    if (count != 0) {
        fail("bad base64 in " + where + ": its length is no multiple of 4");
    }
    return bytes;
}

std::vector<std::uint8_t> inflate(const std::vector<std::uint8_t>& in, std::size_t expected,
                                  bool gzip, const std::string& where) {
    z_stream stream{};
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK) {
        fail("cannot start decompressing " + where);
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    std::vector<std::uint8_t> out;
    int status = Z_OK;
    std::size_t used = 0;
    std::size_t consumed = 0;
    while (status != Z_STREAM_END) {
        const std::size_t room = grow(out, used, expected);
        if (room == 0) {
            break;
        }
        // zlib counts in 32 bits.
        const std::size_t chunkIn =
            std::min<std::size_t>(in.size() - consumed, std::numeric_limits<uInt>::max());
        const std::size_t chunkOut = std::min<std::size_t>(room, std::numeric_limits<uInt>::max());
        stream.next_in = const_cast<Bytef*>(in.data() + consumed);
        stream.avail_in = static_cast<uInt>(chunkIn);
        stream.next_out = out.data() + used;
        stream.avail_out = static_cast<uInt>(chunkOut);
        status = ::inflate(&stream, Z_NO_FLUSH);
        consumed += chunkIn - stream.avail_in;
        used += chunkOut - stream.avail_out;
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR ||
            (status == Z_BUF_ERROR && consumed == in.size())) {
            fail(std::string("corrupt ") + (gzip ? "gzip" : "zlib") + " data in " + where +
                 (stream.msg ? std::string(": ") + stream.msg : std::string()));
        }
    }
    if (status != Z_STREAM_END && used <= expected) {
        fail(std::string("corrupt ") + (gzip ? "gzip" : "zlib") + " data in " + where +
             ": it ends early");
    }
    out.resize(used);
    return out;
}

std::vector<std::uint8_t> unzstd(const std::vector<std::uint8_t>& in, std::size_t expected,
                                 const std::string& where) {
    const std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(),
                                                                               ZSTD_freeDStream);
    if (!stream) {
        fail("cannot start decompressing " + where);
    }
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    std::vector<std::uint8_t> out;
    std::size_t used = 0;
    std::size_t status = 1;
    while (input.pos < input.size || status != 0) {
        const std::size_t room = grow(out, used, expected);
        if (room == 0) {
            break;
        }
        ZSTD_outBuffer output{out.data() + used, room, 0};
        const std::size_t before = input.pos;
        status = ZSTD_decompressStream(stream.get(), &output, &input);
        used += output.pos;
        if (ZSTD_isError(status)) {
            fail("corrupt zstd data in " + where + ": " + ZSTD_getErrorName(status));
        }
        if (status != 0 && input.pos == input.size && output.pos == 0 && before == input.pos) {
            fail("corrupt zstd data in " + where + ": it ends early");
        }
    }
    out.resize(used);
    return out;
}

void csv(std::string_view text, std::vector<std::uint32_t>& gids, std::size_t expected,
         const std::string& where) {
    const char* at = text.data();
    const char* const end = at + text.size();
    const auto blank = [&] {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) {
            ++at;
        }
    };
    blank();
    while (at != end) {
        std::uint32_t gid = 0;
        const auto [next, error] = std::from_chars(at, end, gid);
        if (error != std::errc()) {
            fail(where + ": bad CSV data at character " + std::to_string(at - text.data() + 1));
        }
        if (gids.size() == expected) {
            fail(where + ": its data holds more cells than its size needs (" +
                 std::to_string(expected) + ")");
        }
        gids.push_back(gid);
        at = next;
        blank();
        if (at != end) {
            if (*at != ',') {
                fail(where + ": bad CSV data at character " + std::to_string(at - text.data() + 1));
            }
            ++at;
            blank();
        }
    }
}

} // namespace kelo::layer_data
