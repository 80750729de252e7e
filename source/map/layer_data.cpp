/*
 * Decodes the cells of a tile layer into buffers the caller owns: base64 to bytes, zlib, gzip or
 * zstd streams to bytes, and CSV to numbers. base64() output can feed inflate() or unzstd(), and
 * littleEndian() then fixes numbers copied from those bytes. The byte decoders return how much
 * they wrote, or one more than the buffer's size when the data is too long, so the caller must
 * compare the count; csv() throws in that case. Bad data throws std::runtime_error naming `where`.
 * No state lasts between calls.
 */
#include <kelo/map/layer_data.hpp>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace kelo::layer_data {

namespace {

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

// Where a decompressor writes next: the rest of `out`, in pieces that zlib's 32-bit counts can
// hold, then one byte past it, which only data too long reaches.
class Window {
public:
    explicit Window(std::span<std::uint8_t> out) : m_out(out) {}

    // An exactly filled buffer is not yet full: the decompressor gets another round to report its
    // end. With 8 bytes of room, the ninth goes to m_spill and makes this true.
    bool full() const { return m_used > m_out.size(); }
    std::uint8_t* next() { return m_used < m_out.size() ? m_out.data() + m_used : &m_spill; }
    std::size_t room() const {
        return m_used < m_out.size()
                   ? std::min<std::size_t>(m_out.size() - m_used, std::numeric_limits<uInt>::max())
                   : 1;
    }
    void wrote(std::size_t bytes) { m_used += bytes; }
    std::size_t used() const { return m_used; }

private:
    std::span<std::uint8_t> m_out;
    std::size_t m_used = 0;
    std::uint8_t m_spill = 0;
};

} // namespace

// An upper limit, reached by rounding up and counting blanks as data: 10 characters give 10 / 4 *
// 3 + 3 = 9 bytes.
std::size_t base64Size(std::string_view text) {
    return text.size() / 4 * 3 + 3;
}

std::size_t base64(std::string_view text, std::span<std::uint8_t> out, const std::string& where) {
    std::array<int, 256> values{};
    values.fill(-1);
    constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    }
    std::size_t used = 0;
    // Counts on past the end without writing, so that `used` shows the overflow.
    const auto put = [&](std::uint32_t byte) {
        if (used < out.size()) {
            out[used] = static_cast<std::uint8_t>(byte);
        }
        ++used;
    };
    std::uint32_t group = 0;
    int count = 0;
    int padding = 0;
    for (const char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        }
        // Padding is valid just as the third or fourth character of a group. An earlier '=' falls
        // to the branch below, where it has no value in the table and fails, as does a letter
        // after padding.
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
        // Four characters of 6 bits make three bytes, less one for each '='. "TWE=" gives the
        // group 5071104, from which 77 and 97 are put and the third byte is left out.
        if (count == 4) {
            put(group >> 16);
            if (padding < 2) {
                put(group >> 8);
            }
            if (padding < 1) {
                put(group);
            }
            group = 0;
            count = 0;
            // Stops at the first group that overflows, so the rest of the text is not checked.
            if (used > out.size()) {
                return out.size() + 1;
            }
        } else if (padding > 0 && count < 2) {
            fail("bad base64 in " + where);
        }
    }
    // Unpadded text such as "TWE" is refused.
    if (count != 0) {
        fail("bad base64 in " + where + ": its length is no multiple of 4");
    }
    return used;
}

std::size_t inflate(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool gzip,
                    const std::string& where) {
    z_stream stream{};
    // 15 is zlib's largest window, and adding 16 makes it expect a gzip header instead of a zlib
    // one.
    if (inflateInit2(&stream, gzip ? 15 + 16 : 15) != Z_OK) {
        fail("cannot start decompressing " + where);
    }
    // Made only once the start has succeeded; it releases zlib's memory on return and on a throw
    // alike.
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    const std::string corrupt = std::string("corrupt ") + (gzip ? "gzip" : "zlib") + " data in ";
    Window window(out);
    int status = Z_OK;
    std::size_t consumed = 0;
    while (status != Z_STREAM_END && !window.full()) {
        // Both sides are handed over afresh in each round, as zlib's counts are 32 bits wide and
        // the spans may be longer.
        const std::size_t chunkIn =
            std::min<std::size_t>(in.size() - consumed, std::numeric_limits<uInt>::max());
        const std::size_t room = window.room();
        stream.next_in = const_cast<Bytef*>(in.data() + consumed);
        stream.avail_in = static_cast<uInt>(chunkIn);
        stream.next_out = window.next();
        stream.avail_out = static_cast<uInt>(room);
        status = ::inflate(&stream, Z_NO_FLUSH);
        consumed += chunkIn - stream.avail_in;
        window.wrote(room - stream.avail_out);
        // Z_BUF_ERROR means no progress was possible. It is final only when all input is used;
        // otherwise the next round offers more.
        if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR ||
            (status == Z_BUF_ERROR && consumed == in.size())) {
            fail(corrupt + where + (stream.msg ? std::string(": ") + stream.msg : std::string()));
        }
    }
    if (status != Z_STREAM_END && !window.full()) {
        fail(corrupt + where + ": it ends early");
    }
    return window.used();
}

std::size_t unzstd(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                   const std::string& where) {
    const std::unique_ptr<ZSTD_DStream, std::size_t (*)(ZSTD_DStream*)> stream(ZSTD_createDStream(),
                                                                               ZSTD_freeDStream);
    if (!stream) {
        fail("cannot start decompressing " + where);
    }
    ZSTD_inBuffer input{in.data(), in.size(), 0};
    Window window(out);
    // Starts as unfinished, so that empty input enters the loop and is reported as ending early.
    std::size_t status = 1;
    // Zero means a frame is complete and written out. Input left after it is read as a further
    // frame.
    while ((input.pos < input.size || status != 0) && !window.full()) {
        ZSTD_outBuffer output{window.next(), window.room(), 0};
        const std::size_t before = input.pos;
        status = ZSTD_decompressStream(stream.get(), &output, &input);
        window.wrote(output.pos);
        if (ZSTD_isError(status)) {
            fail("corrupt zstd data in " + where + ": " + ZSTD_getErrorName(status));
        }
        // A call may take input and give nothing yet, so the data counts as cut off only when a
        // call neither read nor wrote and no input remains.
        if (status != 0 && input.pos == input.size && output.pos == 0 && before == input.pos) {
            fail("corrupt zstd data in " + where + ": it ends early");
        }
    }
    return window.used();
}

std::size_t csv(std::string_view text, std::span<std::uint32_t> out, const std::string& where) {
    const char* at = text.data();
    const char* const end = at + text.size();
    const auto blank = [&] {
        while (at != end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t')) {
            ++at;
        }
    };
    const auto bad = [&] {
        fail(where + ": bad CSV data at character " + std::to_string(at - text.data() + 1));
    };
    std::size_t used = 0;
    blank();
    while (at != end) {
        std::uint32_t gid = 0;
        // Takes no sign, and a number past 32 bits such as 4294967296 is an error. It skips no
        // blanks either, hence the calls to blank().
        const auto [next, error] = std::from_chars(at, end, gid);
        if (error != std::errc()) {
            bad();
        }
        if (used == out.size()) {
            fail(where + ": its data holds more cells than its size needs (" +
                 std::to_string(out.size()) + ")");
        }
        out[used++] = gid;
        at = next;
        blank();
        // A comma at the very end is accepted: "1, 2," gives two cells. Fewer cells than `out`
        // holds is no error here; the returned count tells.
        if (at != end) {
            if (*at != ',') {
                bad();
            }
            ++at;
            blank();
        }
    }
    return used;
}

// For gids copied as raw bytes; numbers from csv() are already in native order. On a big-endian
// machine the bytes 1, 0, 0, 128 become 2147483649.
void littleEndian(std::span<std::uint32_t> gids) {
    if constexpr (std::endian::native == std::endian::little) {
        return;
    }
    for (std::uint32_t& gid : gids) {
        std::array<std::uint8_t, 4> b{};
        std::memcpy(b.data(), &gid, 4);
        gid = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
              std::uint32_t{b[3]} << 24;
    }
}

} // namespace kelo::layer_data
