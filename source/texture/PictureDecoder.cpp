#include <kelo/texture/PictureDecoder.hpp>

// Larger pictures are refused from their header, before anything is decoded. The decoder is told
// the limit too, so that it holds where stbi_info cannot tell the size: a PIC of more than 2^28
// pixels.
#define STBI_MAX_DIMENSIONS static_cast<int>(kelo::PictureDecoder::MaxSide)
#include <cstddef>
#include <cstdlib>

namespace kelo {
namespace {

// The most one reallocation of the decoder may take, set for each load. Its only two, the
// compressed and the inflated data of a PNG, grow with what the file holds rather than with the
// size of the picture: unbounded, a picture of one pixel could claim gigabytes.
std::size_t reallocationLimit = 0;

std::size_t budgetBytes = kelo::PictureDecoder::DefaultBudget;

void* reallocate(void* pointer, std::size_t size) {
    return size > reallocationLimit ? nullptr : std::realloc(pointer, size);
}

} // namespace
} // namespace kelo

// The decoder leaves parts of a picture unwritten when its file ends early; zeroed memory keeps
// them from showing what the heap held before.
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(pointer, size) kelo::reallocate(pointer, size)
#define STBI_FREE(pointer) std::free(pointer)
// Internal linkage: a program may build its own copy of the decoder beside this one.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// The decoder casts what the allocation macros above return in C's way.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wold-style-cast"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kelo {
namespace {

std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

std::string contents(const std::filesystem::path& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return std::move(bytes).str();
}

unsigned int byteAt(std::string_view bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

// The numbers of a PGM or PPM header and where its samples start, walked as the decoder walks
// them: three numbers (width, height, maximum) after blanks and comment lines, then one blank.
// The decoder reads each number into an int without a bound, so one it cannot hold is refused.
struct AnymapHeader {
    std::uint64_t maximum = 0;
    std::size_t samples = 0;
    bool overflows = false;
};

AnymapHeader anymapHeader(std::string_view bytes) {
    const auto space = [](char c) {
        return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos;
    };
    AnymapHeader header;
    std::size_t at = 2;
    for (int number = 0; number < 3; ++number) {
        for (;;) {
            while (at < bytes.size() && space(bytes[at])) {
                ++at;
            }
            if (at >= bytes.size() || bytes[at] != '#') {
                break;
            }
            while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') {
                ++at;
            }
        }
        long long value = 0;
        for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
            value = value * 10 + (bytes[at] - '0');
            if (value > INT_MAX) {
                header.overflows = true;
                return header;
            }
        }
        header.maximum = static_cast<std::uint64_t>(value);
    }
    header.samples = std::min(at + 1, bytes.size());
    return header;
}

// Visits the marker segments the decoder can reach in a file it takes for a JPEG (one starting
// with its start of image), as (marker, first byte after the length, end), until `visit` returns
// true or the picture ends: segments are skipped by their length, anything else (fill bytes,
// padding, entropy-coded data) byte by byte.
template <typename Visit>
void visitJpegSegments(std::string_view bytes, Visit visit) {
    std::size_t at = 0;
    while (at < bytes.size()) {
        const unsigned int marker = byteAt(bytes, at + 1);
        const bool standalone = marker == 0x00 || marker == 0x01 || marker == 0xff ||
                                (marker >= 0xd0 && marker <= 0xd8);
        if (byteAt(bytes, at) != 0xff || standalone) {
            ++at;
            continue;
        }
        if (marker == 0xd9) {
            return;
        }
        const std::size_t end = at + 2 + (byteAt(bytes, at + 2) << 8 | byteAt(bytes, at + 3));
        if (visit(marker, at + 4, end)) {
            return;
        }
        at = std::max(end, at + 2);
    }
}

// The decoder writes past its Huffman tables when a JPEG table declares more than 256 codes, which
// no valid one does.
bool huffmanTableOverflows(std::string_view bytes) {
    bool overflows = false;
    visitJpegSegments(bytes, [&](unsigned int marker, std::size_t begin, std::size_t end) {
        for (std::size_t table = begin; marker == 0xc4 && table < end;) {
            unsigned int codes = 0;
            for (std::size_t length = 1; length <= 16; ++length) {
                codes += byteAt(bytes, table + length);
            }
            if (codes > 256) {
                overflows = true;
                return true;
            }
            table += 17 + codes;
        }
        return false;
    });
    return overflows;
}

// The decoder of Radiance pictures reads past the end of a file cut short: in a row of runs it
// loops for ever on zero-length runs, in flat pixels it converts bytes it never read. This walks
// the pixels as the decoder does, from the line after the empty one that ends the header (lines
// past 1023 bytes are cut there).
bool radianceEndsEarly(std::string_view bytes, int width, int height) {
    if ((!bytes.starts_with("#?RADIANCE\n") && !bytes.starts_with("#?RGBE\n")) || width <= 0 ||
        height <= 0) {
        return false;
    }
    std::size_t at = 0;
    const auto next = [&] { return at < bytes.size() ? byteAt(bytes, at++) : 0; };
    // True for a line that the decoder takes for empty: one that is, or starts with a zero byte.
    const auto line = [&] {
        std::size_t length = 0;
        bool empty = true;
        for (unsigned int c = next(); at < bytes.size() && c != '\n'; c = next()) {
            if (length == 0) {
                empty = c == 0;
            }
            if (++length == 1023) {
                while (at < bytes.size() && next() != '\n') {
                }
                break;
            }
        }
        return empty;
    };
    line();
    while (!line()) {
    }
    line();
    // Flat pixels take 4 bytes each, all of the picture's from there.
    const auto flatEndsEarly = [&](std::size_t from) {
        return bytes.size() - from < std::size_t{4} * unsigned(width) * unsigned(height);
    };
    if (width < 8 || width >= 32768) {
        return flatEndsEarly(at);
    }
    for (int row = 0; row < height; ++row) {
        const std::size_t start = at;
        const unsigned int first = next();
        const unsigned int second = next();
        const unsigned int high = next();
        if (first != 2 || second != 2 || (high & 0x80) != 0) {
            return flatEndsEarly(start);
        }
        if ((high << 8 | next()) != static_cast<unsigned int>(width)) {
            return false;
        }
        for (int channel = 0; channel < 4; ++channel) {
            for (unsigned int filled = 0; filled < static_cast<unsigned int>(width);) {
                if (at >= bytes.size()) {
                    return true;
                }
                unsigned int count = next();
                const bool run = count > 128;
                count -= run ? 128 : 0;
                if (count > static_cast<unsigned int>(width) - filled) {
                    return false;
                }
                at = std::min(at + (run ? 1 : count), bytes.size());
                filled += count;
            }
        }
    }
    return false;
}

// The formats the decoder tells apart, by the same signatures and in the same order as it tries
// them; what matches none it takes for a TGA, whose header has no signature.
enum class Format { Jpeg, Png, Bmp, Gif, Psd, Pic, Pnm, Radiance, Tga };

Format formatOf(std::string_view bytes) {
    // A JPEG's first marker, after any fill bytes, is its start of image: a TGA whose ID is 255
    // bytes long starts with 0xff too.
    const std::size_t afterFill = bytes.find_first_not_of('\xff');
    if (afterFill > 0 && afterFill != std::string_view::npos && bytes[afterFill] == '\xd8') {
        return Format::Jpeg;
    }
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) {
        return Format::Png;
    }
    if (bytes.starts_with("BM")) {
        return Format::Bmp;
    }
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) {
        return Format::Gif;
    }
    if (bytes.starts_with("8BPS")) {
        return Format::Psd;
    }
    if (bytes.starts_with("\x53\x80\xf6\x34") && bytes.size() >= 92 &&
        bytes.substr(88, 4) == "PICT") {
        return Format::Pic;
    }
    if (bytes.starts_with("P5") || bytes.starts_with("P6")) {
        return Format::Pnm;
    }
    if (bytes.starts_with("#?RADIANCE\n") || bytes.starts_with("#?RGBE\n")) {
        return Format::Radiance;
    }
    return Format::Tga;
}

std::uint64_t bigEndian(std::string_view bytes, std::size_t at, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) {
        value = value << 8 | byteAt(bytes, at + std::size_t(i));
    }
    return value;
}

std::uint64_t littleEndian(std::string_view bytes, std::size_t at, int length) {
    std::uint64_t value = 0;
    for (int i = length - 1; i >= 0; --i) {
        value = value << 8 | byteAt(bytes, at + std::size_t(i));
    }
    return value;
}

std::uint64_t ceilDivide(std::uint64_t value, std::uint64_t by) {
    return (value + by - 1) / by;
}

// Each bound below is the fewest bytes a file of its format needs for the picture its header
// declares (sizes already within the side limit), at the format's largest possible ratio of
// decoded to encoded bytes: a file shorter than that cannot hold its picture, whatever the
// decoder would make of it, and is refused before the decoder allocates for it.

// A PNG's colour type and sample depth from its header chunk, and whether a tRNS chunk comes
// before its data: it gives a picture without a palette an alpha channel.
struct PngHeader {
    unsigned int depth = 0;
    unsigned int colour = 0;
    bool interlaced = false;
    bool transparency = false;
};

std::optional<PngHeader> pngHeader(std::string_view bytes) {
    std::optional<PngHeader> header;
    bool transparency = false;
    for (std::size_t at = 8; at + 8 <= bytes.size() && bytes.substr(at + 4, 4) != "IDAT";) {
        const std::string_view type = bytes.substr(at + 4, 4);
        if (type == "IHDR" && !header) {
            header = PngHeader{byteAt(bytes, at + 16), byteAt(bytes, at + 17),
                               byteAt(bytes, at + 20) == 1, false};
        }
        transparency |= type == "tRNS";
        at += 12 + static_cast<std::size_t>(bigEndian(bytes, at, 4));
    }
    if (header) {
        header->transparency = transparency;
    }
    return header;
}

// Deflate codes at most 258 bytes, its longest match, in 2 bits (a length code and a distance
// code of 1 bit each), so a byte of the file inflates to at most 1,032: zlib's own figure for
// deflate's largest ratio. The inflated rows hold every sample's bits.
bool pngExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    constexpr unsigned int samples[] = {1, 0, 3, 1, 2, 0, 4}; // by colour type
    const std::optional<PngHeader> header = pngHeader(bytes);
    if (!header || header->colour > 6) {
        return false; // the decoder refuses it
    }
    const std::uint64_t bits = width * height * samples[header->colour] * header->depth;
    return bits / 8 > std::uint64_t{1032} * bytes.size();
}

// A JPEG codes every 8 × 8 block of every component: sequentially in at least 2 bits (its DC
// difference and its end of block, each a Huffman code of 1 bit at best), progressively in at
// least 1 (its DC difference in the first scan; later scans may skip whole runs of blocks). The
// components and their sampling come from the first frame header, the one the decoder reads.
bool jpegExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    bool exceeds = false;
    visitJpegSegments(bytes, [&](unsigned int marker, std::size_t begin, std::size_t) {
        if (marker < 0xc0 || marker > 0xc2) {
            return false;
        }
        const unsigned int components = byteAt(bytes, begin + 5);
        const auto sampling = [&](unsigned int component) {
            return byteAt(bytes, begin + 7 + 3 * std::size_t{component});
        };
        unsigned int across = 1;
        unsigned int down = 1;
        for (unsigned int i = 0; i < components; ++i) {
            across = std::max(across, sampling(i) >> 4);
            down = std::max(down, sampling(i) & 15);
        }
        std::uint64_t blocks = 0;
        for (unsigned int i = 0; i < components; ++i) {
            const std::uint64_t columns = ceilDivide(width * (sampling(i) >> 4), across);
            const std::uint64_t rows = ceilDivide(height * (sampling(i) & 15), down);
            blocks += ceilDivide(columns, 8) * ceilDivide(rows, 8);
        }
        exceeds = blocks * (marker == 0xc2 ? 1 : 2) > std::uint64_t{8} * bytes.size();
        return true;
    });
    return exceeds;
}

// The decoder reads uncompressed bitmaps only (it refuses run-length ones): rows from the pixel
// offset of the file header on, each of width × bits per pixel, padded to 4 bytes; the padding
// of the last row may be missing.
bool bmpExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t offset = littleEndian(bytes, 10, 4);
    const bool core = littleEndian(bytes, 14, 4) == 12; // the short header of 16-bit sizes
    const std::uint64_t bits = littleEndian(bytes, core ? 24 : 28, 2);
    const std::uint64_t row = ceilDivide(width * bits, 8);
    const std::uint64_t rows = height == 0 ? 0 : (height - 1) * ceilDivide(row, 4) * 4 + row;
    return offset + rows > bytes.size();
}

// The decoder takes a bitmap's palette to be the entries of 4 bytes (3 after the short header)
// that fit between its header and its pixels, and leaves the rest of its 256 unset: a pixel
// offset short of the header, or a pixel beyond the palette, would take its colour from whatever
// the stack held.
bool bmpPaletteFallsShort(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    const bool core = littleEndian(bytes, 14, 4) == 12;
    const std::uint64_t bits = littleEndian(bytes, core ? 24 : 28, 2);
    if (bits != 1 && bits != 4 && bits != 8) {
        return false; // no palette, or the decoder refuses it
    }
    // Counted as the decoder counts them, the short header as 24 bytes.
    const auto offset = static_cast<std::int64_t>(littleEndian(bytes, 10, 4));
    const std::int64_t room =
        offset - 14 - (core ? 24 : static_cast<std::int64_t>(littleEndian(bytes, 14, 4)));
    const std::int64_t entries = room < 0 ? 0 : room / (core ? 3 : 4);
    if (entries < 1) {
        return true;
    }
    if (entries >= std::int64_t{1} << bits) {
        return false;
    }
    const std::uint64_t stride = ceilDivide(ceilDivide(width * bits, 8), 4) * 4;
    const unsigned int mask = (1u << bits) - 1;
    for (std::uint64_t row = 0; row < height; ++row) {
        const std::uint64_t start = static_cast<std::uint64_t>(offset) + row * stride;
        for (std::uint64_t pixel = 0; pixel < width; ++pixel) {
            const std::uint64_t bit = pixel * bits;
            const unsigned int byte = byteAt(bytes, static_cast<std::size_t>(start + bit / 8));
            if (std::int64_t{byte >> (8 - bits - bit % 8) & mask} >= entries) {
                return true;
            }
        }
    }
    return false;
}

// The decoder leaves the entries past a PNG's palette unset as well. Its palette is the last PLTE
// before IEND and its data every IDAT before it; the rows are inflated and unfiltered as the
// decoder does, pass by pass when interlaced, to find a pixel that names an entry past the
// palette. Data the decoder could not make rows of counts as such a pixel: it refuses that too.
bool pngPaletteFallsShort(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    const std::optional<PngHeader> header = pngHeader(bytes);
    if (!header || header->colour != 3 || header->depth == 0 || header->depth > 8) {
        return false; // no palette, or the decoder refuses it
    }
    std::uint64_t entries = 0;
    std::string data;
    bool iphone = false;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::uint64_t length = bigEndian(bytes, at, 4);
        if (type == "IEND") {
            break;
        }
        if (type == "PLTE") {
            entries = length / 3;
        } else if (type == "IDAT") {
            data += bytes.substr(std::min(at + 8, bytes.size()), static_cast<std::size_t>(length));
        }
        iphone |= type == "CgBI";
        at += 12 + static_cast<std::size_t>(length);
    }
    const unsigned int depth = header->depth;
    if (entries == 0 || entries >= std::uint64_t{1} << depth) {
        return false; // the decoder refuses it, or every pixel names an entry
    }

    struct Pass {
        std::uint64_t left, top, across, down;
    };
    const std::vector<Pass> passes =
        header->interlaced
            ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
            : std::vector<Pass>{{0, 0, 1, 1}};
    std::uint64_t size = 0;
    for (const Pass& pass : passes) {
        if (width > pass.left && height > pass.top) {
            const std::uint64_t columns = ceilDivide(width - pass.left, pass.across);
            size += ceilDivide(height - pass.top, pass.down) * (ceilDivide(columns * depth, 8) + 1);
        }
    }
    int length = 0;
    const std::unique_ptr<char, void (*)(void*)> inflated(
        stbi_zlib_decode_malloc_guesssize_headerflag(data.data(), static_cast<int>(data.size()),
                                                     static_cast<int>(size), &length, !iphone),
        std::free);
    if (!inflated || static_cast<std::uint64_t>(length) < size) {
        return true;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(inflated.get());
    const unsigned int mask = (1u << depth) - 1;
    for (const Pass& pass : passes) {
        if (width <= pass.left || height <= pass.top) {
            continue;
        }
        const std::uint64_t columns = ceilDivide(width - pass.left, pass.across);
        const std::uint64_t rows = ceilDivide(height - pass.top, pass.down);
        const auto stride = static_cast<std::size_t>(ceilDivide(columns * depth, 8));
        // Below 8 bits a pixel, filters still work on whole bytes, each against the one before.
        std::vector<unsigned char> above(stride, 0);
        std::vector<unsigned char> row(stride);
        for (std::uint64_t y = 0; y < rows; ++y, raw += stride + 1) {
            for (std::size_t i = 0; i < stride; ++i) {
                const int left = i > 0 ? row[i - 1] : 0;
                const int up = above[i];
                const int corner = i > 0 ? above[i - 1] : 0;
                const int guess = left + up - corner;
                const int toLeft = std::abs(guess - left);
                const int toUp = std::abs(guess - up);
                const int toCorner = std::abs(guess - corner);
                int predicted = 0;
                switch (raw[0]) {
                case 0:
                    break;
                case 1:
                    predicted = left;
                    break;
                case 2:
                    predicted = up;
                    break;
                case 3:
                    predicted = (left + up) / 2;
                    break;
                case 4:
                    predicted = toLeft <= toUp && toLeft <= toCorner ? left
                                : toUp <= toCorner                   ? up
                                                                     : corner;
                    break;
                default:
                    return true;
                }
                row[i] = static_cast<unsigned char>(raw[1 + i] + predicted);
            }
            for (std::uint64_t column = 0; column < columns; ++column) {
                const std::uint64_t bit = column * depth;
                const unsigned int byte = row[static_cast<std::size_t>(bit / 8)];
                if ((byte >> (8 - depth - bit % 8) & mask) >= entries) {
                    return true;
                }
            }
            std::swap(row, above);
        }
    }
    return false;
}

// LZW: a code of b bits (at most 12) stands for a string of at most 2^b pixels, the most its
// dictionary can have grown to, so a byte carries at most 8 × 2^12 / 12 < 2,731 pixels. The whole
// canvas counts: the decoder allocates and clears all of it before it reads the first frame.
bool gifExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    return width * height > std::uint64_t{2731} * bytes.size();
}

// After the 26-byte header come three sections, each after its 4-byte length, and a 2-byte
// compression. The decoder reads the first four channels: raw, every sample in 1 or 2 bytes;
// run-length coded (PackBits), a 2-byte count for each row of every channel, then at least 2
// bytes for each run of up to 128 samples.
bool psdExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t channels = bigEndian(bytes, 12, 2);
    const std::uint64_t depth = bigEndian(bytes, 22, 2);
    std::uint64_t at = 26;
    for (int section = 0; section < 3; ++section) {
        at += 4 + bigEndian(bytes, static_cast<std::size_t>(at), 4);
    }
    const bool packed = bigEndian(bytes, static_cast<std::size_t>(at), 2) != 0;
    const std::uint64_t samples = width * height * std::min<std::uint64_t>(channels, 4);
    const std::uint64_t data =
        packed ? 2 * height * channels + 2 * ceilDivide(samples, 128) : samples * (depth / 8);
    return at + 2 + data > bytes.size();
}

// After the 104-byte header come up to ten 4-byte packets (chained, size, type, channels), then
// every row, packet by packet, at best: uncompressed, a byte for each pixel and channel; in pure
// runs, a count byte and the pixel for each run of up to 255; mixed, a count byte and the pixel
// for a run of up to 128, or 3 bytes and the pixel for a run of a whole row (count 128, then a
// 16-bit count). Rows that carry no channel at all hold no pixel either.
bool picExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    std::uint64_t row = 0;
    std::size_t at = 104;
    for (bool chained = true; chained && at < 144; at += 4) {
        chained = byteAt(bytes, at) != 0;
        const std::uint64_t channels =
            static_cast<unsigned int>(std::popcount(byteAt(bytes, at + 3) & 0xf0));
        switch (byteAt(bytes, at + 2)) {
        case 0:
            row += width * channels;
            break;
        case 1:
            row += ceilDivide(width, 255) * (1 + channels);
            break;
        case 2:
            row += std::min(3 + channels, ceilDivide(width, 128) * (1 + channels));
            break;
        default:
            return false; // the decoder refuses it
        }
    }
    return row == 0 || at + height * row > bytes.size();
}

// Every sample of a binary PGM or PPM follows its header: a byte each, two above a maximum of 255.
bool pnmExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height,
                std::uint64_t channels) {
    const AnymapHeader header = anymapHeader(bytes);
    const std::uint64_t size = header.maximum > 255 ? 2 : 1;
    return header.samples + width * height * channels * size > bytes.size();
}

// Pixels follow the 18-byte header, the picture's ID and its colour map, read as the decoder
// reads them. Uncompressed, each takes its bytes; run-length coded, a packet of one header byte
// and one pixel stands for up to 128.
bool tgaExceeds(std::string_view bytes, std::uint64_t width, std::uint64_t height) {
    const bool mapped = byteAt(bytes, 1) == 1;
    const bool packed = byteAt(bytes, 2) >= 9;
    const std::uint64_t map = mapped
                                  ? littleEndian(bytes, 3, 2) +
                                        littleEndian(bytes, 5, 2) * ceilDivide(byteAt(bytes, 7), 8)
                                  : 0;
    const std::uint64_t pixel = ceilDivide(byteAt(bytes, 16), 8);
    const std::uint64_t pixels = width * height;
    const std::uint64_t data = packed ? ceilDivide(pixels, 128) * (1 + pixel) : pixels * pixel;
    return 18 + byteAt(bytes, 0) + map + data > bytes.size();
}

// True when the file is too short for the picture its header declares.
bool exceedsItsFile(std::string_view bytes, Format format, int width, int height, int channels) {
    const auto across = static_cast<std::uint64_t>(std::llabs(width));
    const auto down = static_cast<std::uint64_t>(std::llabs(height));
    switch (format) {
    case Format::Jpeg:
        return jpegExceeds(bytes, across, down);
    case Format::Png:
        return pngExceeds(bytes, across, down);
    case Format::Bmp:
        return bmpExceeds(bytes, across, down);
    case Format::Gif:
        return gifExceeds(bytes, across, down);
    case Format::Psd:
        return psdExceeds(bytes, across, down);
    case Format::Pic:
        return picExceeds(bytes, across, down);
    case Format::Pnm:
        return pnmExceeds(bytes, across, down, static_cast<std::uint64_t>(channels));
    case Format::Radiance:
        return radianceEndsEarly(bytes, width, height);
    case Format::Tga:
        return tgaExceeds(bytes, across, down);
    }
    return false;
}

// The channels the decoder hands out, which its header query tells but for a PNG without a
// palette that has a tRNS chunk: the decoder adds an alpha channel for it.
std::uint64_t decodedChannels(std::string_view bytes, Format format, int channels) {
    const auto told = static_cast<std::uint64_t>(channels);
    if (format != Format::Png) {
        return told;
    }
    const std::optional<PngHeader> header = pngHeader(bytes);
    return told + (header && header->colour != 3 && header->transparency ? 1 : 0);
}

} // namespace

PictureDecoder::PictureDecoder(const std::filesystem::path& path, bool flip) {
    if (std::filesystem::is_directory(path) || !std::filesystem::exists(path)) {
        throw std::runtime_error("Cannot load file : " + quoted(path));
    }
    // The decoder reads the picture from memory: from a file, it goes back to the wrong bytes
    // when it has read past its first 128 in a format that did not match. It takes at most
    // INT_MAX bytes, and only a regular file is sure to end.
    if (!std::filesystem::is_regular_file(path) || std::filesystem::file_size(path) > INT_MAX) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }
    *this = PictureDecoder(contents(path), path, flip);
}

std::optional<PictureDecoder::Header> PictureDecoder::header(std::string_view bytes) {
    int width = 0;
    int height = 0;
    int channels = 0;
    if (bytes.size() > INT_MAX ||
        !stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                               static_cast<int>(bytes.size()), &width, &height, &channels)) {
        return std::nullopt;
    }
    return Header{static_cast<unsigned int>(std::abs(width)),
                  static_cast<unsigned int>(std::abs(height)), static_cast<unsigned int>(channels)};
}

PictureDecoder::PictureDecoder(std::string_view bytes, const std::filesystem::path& path,
                               bool flip) {
    const Format format = formatOf(bytes);
    if (bytes.size() > INT_MAX || (format == Format::Pnm && anymapHeader(bytes).overflows) ||
        (format == Format::Jpeg && huffmanTableOverflows(bytes))) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }
    const auto* const encoded = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Every limit is checked from the header, so a file whose header the decoder cannot read is
    // refused before it is decoded. A bitmap stored top row first has a negative height.
    if (!stbi_info_from_memory(encoded, size, &width, &height, &channels)) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }
    const auto across = static_cast<std::uint64_t>(std::llabs(width));
    const auto down = static_cast<std::uint64_t>(std::llabs(height));
    if (across > MaxSide || down > MaxSide) {
        throw std::runtime_error("Picture too large : " + quoted(path) + " is " +
                                 std::to_string(across) + " x " + std::to_string(down) +
                                 " pixels, more than " + std::to_string(MaxSide) + " on a side");
    }
    if (exceedsItsFile(bytes, format, width, height, channels) ||
        (format == Format::Bmp && bmpPaletteFallsShort(bytes, across, down))) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }
    const std::uint64_t decoded = across * down * decodedChannels(bytes, format, channels);
    if (decoded > budgetBytes) {
        throw std::runtime_error(
            "Picture too large : " + quoted(path) + " is " + std::to_string(across) + " x " +
            std::to_string(down) + " pixels, " + std::to_string(decoded) +
            " bytes decoded, more than the budget of " + std::to_string(budgetBytes) + " bytes");
    }
    // A PNG inflates to its rows of at most 8 bytes a pixel, twice that once its buffer grows for
    // interlacing, and gathers its compressed data in at most twice the file.
    reallocationLimit = 2 * std::max<std::size_t>(bytes.size(), down * (8 * across + 1)) + 4096;
    if (format == Format::Png && pngPaletteFallsShort(bytes, across, down)) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }

    // For a damaged PIC that it would convert from its RGBA working copy to RGB, the decoder reads
    // a null pointer; it is asked for RGBA instead, and the alpha of an RGB picture dropped here.
    const bool rgba = format == Format::Pic;
    // The decoder's flip flag is process-wide: set for this load only.
    stbi_set_flip_vertically_on_load(flip);
    m_pixels.reset(stbi_load_from_memory(encoded, size, &width, &height, &channels, rgba ? 4 : 0));
    stbi_set_flip_vertically_on_load(false);
    if (!m_pixels) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }
    if (rgba && channels == 3) {
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        for (std::size_t i = 1; i < pixels; ++i) {
            std::memmove(m_pixels.get() + 3 * i, m_pixels.get() + 4 * i, 3);
        }
    }
    m_width = static_cast<unsigned int>(width);
    m_height = static_cast<unsigned int>(height);
    m_channels = static_cast<unsigned int>(channels);
}

std::size_t PictureDecoder::budget() {
    return budgetBytes;
}

void PictureDecoder::setBudget(std::size_t bytes) {
    budgetBytes = bytes;
}

} // namespace kelo
