// Feeds arbitrary bytes to PictureDecoder through a file, upright and flipped. Each decode must
// either throw std::runtime_error, both ways up, or give a picture of 1 to 4 channels, at most
// 16384 pixels on a side and within the budget, whose flipped decode is its rows reversed.

#include <kelo/texture/PictureDecoder.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

std::filesystem::path input;

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

std::optional<kelo::PictureDecoder> decode(bool flip) {
    try {
        return std::optional<kelo::PictureDecoder>(std::in_place, input, flip);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // One file per process: the fuzzer may run several side by side.
    input = std::filesystem::temp_directory_path() / ("kelo-fuzz-" + std::to_string(getpid()));
    std::atexit([] { std::filesystem::remove(input); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const std::optional<kelo::PictureDecoder> upright = decode(false);
    const std::optional<kelo::PictureDecoder> flipped = decode(true);
    check(upright.has_value() == flipped.has_value(), "only one way up decoded");
    if (!upright || !flipped) {
        return 0;
    }
    const unsigned int width = upright->width();
    const unsigned int height = upright->height();
    check(upright->channels() >= 1 && upright->channels() <= 4, "a channel count out of range");
    check(width <= kelo::PictureDecoder::MaxSide && height <= kelo::PictureDecoder::MaxSide,
          "a picture over the size limit");
    check(std::size_t{width} * height * upright->channels() <= kelo::PictureDecoder::budget(),
          "a picture over the budget");
    check(flipped->width() == width && flipped->height() == height &&
              flipped->channels() == upright->channels(),
          "the two ways up differ in size or channels");

    const std::size_t row = std::size_t{width} * upright->channels();
    for (std::size_t y = 0; y < height; ++y) {
        check(std::memcmp(flipped->pixels() + y * row, upright->pixels() + (height - 1 - y) * row,
                          row) == 0,
              "the flipped decode is not the upright one with its rows reversed");
    }
    return 0;
}
