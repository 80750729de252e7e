// Feeds arbitrary bytes to TextureBuffer::load through a file, upright and flipped. Each load
// must either throw std::runtime_error and leave the buffer as it was, or give a picture of at
// most 16384 pixels on a side whose flipped load is its rows reversed.

#include <kelo/texture/TextureBuffer.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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

bool loads(kelo::TextureBuffer& buffer, bool flip) {
    try {
        buffer.load(input, flip);
        return true;
    } catch (const std::runtime_error&) {
        check(buffer.empty() && buffer.width() == 0 && buffer.height() == 0,
              "a failed load changed the buffer");
        return false;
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

    kelo::TextureBuffer upright;
    kelo::TextureBuffer flipped;
    const bool loaded = loads(upright, false);
    check(loads(flipped, true) == loaded, "only one way up loaded");
    if (!loaded) {
        return 0;
    }
    // The decoder takes a PGM or PPM of no rows or columns.
    check(upright.empty() == (upright.width() == 0 || upright.height() == 0),
          "the pixels do not match the sizes");
    check(upright.width() <= 16384 && upright.height() <= 16384, "a picture over the size limit");
    check(flipped.width() == upright.width() && flipped.height() == upright.height() &&
              flipped.format() == upright.format(),
          "the two ways up differ in size or format");

    flipped.flipVerticaly();
    const std::size_t bytes = std::size_t{upright.width()} * upright.height() *
                              kelo::TextureBuffer::BytePerPixel(upright.format());
    check(bytes == 0 || std::memcmp(flipped.data_ptr(), upright.data_ptr(), bytes) == 0,
          "the flipped load is not the upright one with its rows reversed");
    return 0;
}
