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
#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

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

// The decoder reads the three numbers of a PGM or PPM header into an int without a bound. A
// number it cannot hold is refused here; this walks the header as the decoder does.
bool anymapNumberOverflows(std::string_view bytes) {
    if (!bytes.starts_with("P5") && !bytes.starts_with("P6")) {
        return false;
    }
    const auto space = [](char c) {
        return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos;
    };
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
                return true;
            }
        }
    }
    return false;
}

// The decoder writes past its Huffman tables when a JPEG table declares more than 256 codes, which
// no valid one does. This visits every marker the decoder can reach, in every file it may take
// for a JPEG (one starting with a marker): segments are skipped by their length, anything else
// (fill bytes, padding, entropy-coded data) byte by byte.
bool huffmanTableOverflows(std::string_view bytes) {
    if (!bytes.starts_with("\xff")) {
        return false;
    }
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
            return false;
        }
        const std::size_t end = at + 2 + (byteAt(bytes, at + 2) << 8 | byteAt(bytes, at + 3));
        for (std::size_t table = at + 4; marker == 0xc4 && table < end;) {
            unsigned int codes = 0;
            for (std::size_t length = 1; length <= 16; ++length) {
                codes += byteAt(bytes, table + length);
            }
            if (codes > 256) {
                return true;
            }
            table += 17 + codes;
        }
        at = std::max(end, at + 2);
    }
    return false;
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

// For a damaged PIC that it would convert from its RGBA working copy to RGB, the decoder reads
// a null pointer; it is asked for RGBA instead, and the alpha of an RGB picture dropped here.
bool softimage(std::string_view bytes) {
    return bytes.size() >= 92 && bytes.starts_with("\x53\x80\xf6\x34") &&
           bytes.substr(88, 4) == "PICT";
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
    const std::string bytes = contents(path);
    if (bytes.size() > INT_MAX || anymapNumberOverflows(bytes) || huffmanTableOverflows(bytes)) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }
    const auto* const encoded = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // A header the decoder cannot read is left to stbi_load_from_memory, which reports it below.
    // A bitmap stored top row first has a negative height.
    const bool header = stbi_info_from_memory(encoded, size, &width, &height, &channels);
    if (header && (std::llabs(width) > MaxSide || std::llabs(height) > MaxSide)) {
        throw std::runtime_error("Picture too large : " + quoted(path) + " is " +
                                 std::to_string(std::llabs(width)) + " x " +
                                 std::to_string(std::llabs(height)) + " pixels, more than " +
                                 std::to_string(MaxSide) + " on a side");
    }
    if (header && radianceEndsEarly(bytes, width, height)) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }
    // A PNG inflates to its rows of at most 8 bytes a pixel, twice that once its buffer grows for
    // interlacing, and gathers its compressed data in at most twice the file.
    const std::size_t rows =
        header ? std::size_t(std::llabs(height)) * (8 * std::size_t(std::llabs(width)) + 1) : 0;
    reallocationLimit = 2 * std::max(bytes.size(), rows) + 4096;

    const bool rgba = softimage(bytes);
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

} // namespace kelo
