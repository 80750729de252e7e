#include <kelo/texture/PictureDecoder.hpp>

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;

std::string bigEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xff);
    }
    return out;
}

std::string littleEndian(std::uint64_t value, int bytes) {
    std::string out;
    for (int shift = 0; shift < 8 * bytes; shift += 8) {
        out += static_cast<char>(value >> shift & 0xff);
    }
    return out;
}

std::string repeated(std::size_t count, const std::string& unit) {
    std::string out;
    out.reserve(count * unit.size());
    for (std::size_t i = 0; i < count; ++i) {
        out += unit;
    }
    return out;
}

// Distinct bytes, so that a misplaced one shows.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(i * 37 + 11);
    }
    return bytes;
}

// A 24-bit bitmap, bottom row first, each row padded to 4 bytes but the last, which a file may
// end without.
std::string bmp(unsigned int width, unsigned int height) {
    const std::size_t row = std::size_t{3} * width;
    const std::size_t pixels = (row + 3) / 4 * 4 * (height - 1) + row;
    return "BM" + littleEndian(54 + pixels, 4) + std::string(4, '\0') + littleEndian(54, 4) +
           littleEndian(40, 4) + littleEndian(width, 4) + littleEndian(height, 4) +
           littleEndian(1, 2) + littleEndian(24, 2) + std::string(24, '\0') + pattern(pixels);
}

// A bitmap of one row of `width` pixels of 1, 4 or 8 bits, given as its bytes, after a palette of
// `entries` colours.
std::string palettedBmp(unsigned int bits, unsigned int width, unsigned int entries,
                        const std::string& row) {
    const std::size_t offset = 54 + std::size_t{4} * entries;
    return "BM" + littleEndian(offset + 4, 4) + std::string(4, '\0') + littleEndian(offset, 4) +
           littleEndian(40, 4) + littleEndian(width, 4) + littleEndian(1, 4) + littleEndian(1, 2) +
           littleEndian(bits, 2) + std::string(16, '\0') + littleEndian(entries, 4) +
           std::string(4, '\0') + pattern(std::size_t{4} * entries) + row +
           std::string(4 - row.size(), '\0');
}

// A 24-bit TGA, uncompressed or in runs of 128 pixels of one colour, after an ID of `id` bytes.
std::string tga(unsigned int width, unsigned int height, bool runs, unsigned char id = 0) {
    const std::string header = static_cast<char>(id) + std::string("\0", 1) +
                               static_cast<char>(runs ? 10 : 2) + std::string(9, '\0') +
                               littleEndian(width, 2) + littleEndian(height, 2) +
                               std::string("\x18\x00", 2) + std::string(id, '\xff');
    const std::size_t pixels = std::size_t{width} * height;
    return header + (runs ? repeated(pixels / 128, "\xff\x10\x20\x30") : pattern(3 * pixels));
}

std::string pnm(const std::string& magic, unsigned int width, unsigned int height,
                unsigned int maximum, std::size_t bytes) {
    return magic + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n# a comment\n" +
           std::to_string(maximum) + "\n" + pattern(bytes);
}

// An RGB PSD of 8 bits a sample, raw or in runs of 128 samples of one value.
std::string psd(unsigned int width, unsigned int height, bool runs) {
    const std::size_t samples = std::size_t{3} * width * height;
    const std::string header = "8BPS" + bigEndian(1, 2) + std::string(6, '\0') + bigEndian(3, 2) +
                               bigEndian(height, 4) + bigEndian(width, 4) + bigEndian(8, 2) +
                               bigEndian(3, 2) + std::string(12, '\0') + bigEndian(runs, 2);
    // A run of 128: the count byte is 257 - 128.
    return header +
           (runs ? std::string(std::size_t{6} * height, '\0') + repeated(samples / 128, "\x81\x40")
                 : pattern(samples));
}

// A Softimage PIC in one packet of RGB (channels 0xe0) or RGBA (0xf0) pixels: uncompressed (type
// 0), in pure runs (1) or mixed (2).
std::string pic(unsigned int width, unsigned int height, unsigned int type, unsigned int channels,
                const std::string& rows) {
    return "\x53\x80\xf6\x34" + std::string(84, '\0') + "PICT" + bigEndian(width, 2) +
           bigEndian(height, 2) + bigEndian(0x3f800000, 4) + bigEndian(3, 2) + bigEndian(0, 2) +
           std::string("\x00\x08", 2) + static_cast<char>(type) + static_cast<char>(channels) +
           rows;
}

std::string pngChunk(const std::string& type, const std::string& content) {
    const std::string typed = type + content;
    const auto sum =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return bigEndian(content.size(), 4) + typed + bigEndian(sum, 4);
}

// A PNG of 8-bit samples (or `depth`), its rows (each with its filter byte) deflated as tightly
// as zlib can.
std::string png(unsigned int width, unsigned int height, unsigned int colour,
                const std::string& rows, const std::string& extra = "", unsigned int depth = 8,
                bool interlaced = false) {
    uLongf size = compressBound(static_cast<uLong>(rows.size()));
    std::string deflated(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                        reinterpret_cast<const Bytef*>(rows.data()),
                        static_cast<uLong>(rows.size()), 9),
              Z_OK);
    deflated.resize(size);
    return "\x89PNG\r\n\x1a\n" +
           pngChunk("IHDR", bigEndian(width, 4) + bigEndian(height, 4) + static_cast<char>(depth) +
                                static_cast<char>(colour) + std::string(2, '\0') +
                                static_cast<char>(interlaced)) +
           extra + pngChunk("IDAT", deflated) + pngChunk("IEND", "");
}

// A paletted PNG of one row of `width` pixels of `depth` bits, `rows` its filtered bytes (each
// row after its filter byte; interlaced, the rows of its passes), after a palette of `entries`.
std::string palettedPng(unsigned int depth, unsigned int width, unsigned int entries,
                        const std::string& rows, bool interlaced = false) {
    return png(width, 1, 3, rows, pngChunk("PLTE", pattern(std::size_t{3} * entries)), depth,
               interlaced);
}

// Rows of one colour: the "up" filter (2) makes every row after the first all zeros.
std::string flatRows(unsigned int width, unsigned int height, const std::string& pixel) {
    return '\0' + repeated(width, pixel) +
           repeated(height - 1, '\x02' + std::string(width * pixel.size(), '\0'));
}

std::string jpegSegment(unsigned int marker, const std::string& content) {
    return "\xff" + std::string(1, static_cast<char>(marker)) + bigEndian(content.size() + 2, 2) +
           content;
}

// A grey JPEG at the format's largest ratio: its Huffman tables give the DC difference 0 and
// the end of block codes of 1 bit, so `data` zero bytes code 4 blocks each sequentially, 8
// progressively (its one scan the DC one, which leaves every AC coefficient 0).
std::string jpeg(unsigned int width, unsigned int height, bool progressive, std::size_t data) {
    const std::string oneCode = std::string("\x01", 1) + std::string(15, '\0') + '\0';
    return "\xff\xd8" + jpegSegment(0xdb, '\0' + std::string(64, '\x01')) +
           jpegSegment(progressive ? 0xc2 : 0xc0, "\x08" + bigEndian(height, 2) +
                                                      bigEndian(width, 2) + "\x01\x01\x11" + '\0') +
           jpegSegment(0xc4, '\x00' + oneCode) + jpegSegment(0xc4, '\x10' + oneCode) +
           jpegSegment(0xda, std::string("\x01\x01\x00", 3) +
                                 (progressive ? std::string("\x00\x00\x00", 3)
                                              : std::string("\x00\x3f\x00", 3))) +
           std::string(data, '\0') + "\xff\xd9";
}

// A JPEG from an encoder's usual Huffman tables, of noise at full quality: it takes their longest
// codes and magnitudes, and the decoder reads the end of its scan up to the end marker.
std::string encodedJpeg(int width, int height) {
    const std::string pixels = pattern(std::size_t{3} * unsigned(width) * unsigned(height));
    std::string bytes;
    EXPECT_NE(stbi_write_jpg_to_func(
                  [](void* out, void* data, int size) {
                      static_cast<std::string*>(out)->append(static_cast<const char*>(data),
                                                             static_cast<std::size_t>(size));
                  },
                  &bytes, width, height, 3, pixels.data(), 100),
              0);
    return bytes;
}

// A GIF whose canvas holds one frame of a single pixel.
std::string gif(unsigned int width, unsigned int height) {
    return "GIF89a" + littleEndian(width, 2) + littleEndian(height, 2) +
           std::string("\x80\x00\x00", 3) + std::string("\x00\x00\x00\xff\xff\xff", 6) + "\x2c" +
           std::string(4, '\0') + littleEndian(1, 2) + littleEndian(1, 2) + '\0' +
           "\x02\x02\x44\x01" + '\0' + "\x3b";
}

/// A directory for the picture files of one test, gone after it.
class PictureFiles : public testing::Test {
protected:
    void SetUp() override {
        m_directory =
            fs::path(testing::TempDir()) / ("kelo-picturedecoder-" + std::to_string(getpid()));
        fs::create_directories(m_directory);
    }
    void TearDown() override { fs::remove_all(m_directory); }

    fs::path write(const std::string& name, const std::string& content) const {
        fs::path path = m_directory / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static void expectRefused(const fs::path& path, const std::string& message) {
        try {
            const PictureDecoder picture(path, false);
            FAIL() << "decoded " << picture.width() << " x " << picture.height();
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message);
        }
    }

    fs::path m_directory;
};

struct BoundCase {
    const char* label;
    const char* name;
    std::string bytes;
    unsigned int width;
    unsigned int height;
};

class PictureDecoderBound : public PictureFiles, public testing::WithParamInterface<BoundCase> {};

// Each of these holds exactly the bytes its format needs for its picture, at the format's largest
// ratio where it has one: whole, it loads; one byte short, it cannot hold its picture.
TEST_P(PictureDecoderBound, LoadsWholeAndIsRefusedOneByteShort) {
    const BoundCase& bound = GetParam();
    const PictureDecoder whole(write(bound.name, bound.bytes), false);
    EXPECT_EQ(whole.width(), bound.width);
    EXPECT_EQ(whole.height(), bound.height);

    const fs::path cut = write(bound.name, bound.bytes.substr(0, bound.bytes.size() - 1));
    expectRefused(cut, "File is NULL : \"" + cut.string() + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureDecoderBound,
    testing::Values(BoundCase{"Bitmap", "picture.bmp", bmp(4, 3), 4, 3},
                    BoundCase{"BitmapOfPaddedRowsButTheLast", "padded.bmp", bmp(5, 3), 5, 3},
                    BoundCase{"Targa", "picture.tga", tga(5, 3, false), 5, 3},
                    BoundCase{"TargaInRuns", "runs.tga", tga(256, 3, true), 256, 3},
                    // Its first byte, 0xff, is where a JPEG has its first marker.
                    BoundCase{"TargaOfTheLongestId", "named.tga", tga(5, 3, false, 255), 5, 3},
                    BoundCase{"Pixmap", "picture.ppm", pnm("P6", 5, 3, 255, 45), 5, 3},
                    BoundCase{"GraymapOf16Bits", "picture.pgm", pnm("P5", 5, 3, 65535, 30), 5, 3},
                    BoundCase{"Photoshop", "picture.psd", psd(5, 3, false), 5, 3},
                    BoundCase{"PhotoshopInRuns", "runs.psd", psd(128, 2, true), 128, 2},
                    BoundCase{"Softimage", "picture.pic", pic(5, 3, 0, 0xe0, pattern(45)), 5, 3},
                    BoundCase{"SoftimageInPureRuns", "pure.pic",
                              pic(255, 3, 1, 0xe0, repeated(3, "\xff\x10\x20\x30")), 255, 3},
                    BoundCase{"SoftimageInMixedRuns", "mixed.pic",
                              pic(1000, 3, 2, 0xe0,
                                  repeated(3, "\x80" + bigEndian(1000, 2) + "\x10\x20\x30")),
                              1000, 3}),
    [](const testing::TestParamInfo<BoundCase>& row) { return row.param.label; });

struct PaletteCase {
    const char* label;
    const char* name;
    std::string bytes;
    bool loads;
};

class PictureDecoderPalette : public PictureFiles,
                              public testing::WithParamInterface<PaletteCase> {};

// The decoder leaves the entries past a bitmap's or a PNG's palette unset: a pixel that names one
// is refused, as is a bitmap's palette with no room before the pixels, whatever their depth; a
// short palette that holds every pixel's colour loads. A PNG's pixels are found as its filters
// make them and, interlaced, in every pass.
TEST_P(PictureDecoderPalette, LoadsOnlyPixelsOfColoursItHolds) {
    const fs::path path = write(GetParam().name, GetParam().bytes);
    if (GetParam().loads) {
        EXPECT_NO_THROW(PictureDecoder(path, false));
    } else {
        expectRefused(path, "File is NULL : \"" + path.string() + "\"");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Depths, PictureDecoderPalette,
    testing::Values(
        PaletteCase{"EightBits", "picture.bmp",
                    palettedBmp(8, 4, 4, std::string("\x00\x03\x01\x02", 4)), true},
        PaletteCase{"EightBitsPastIt", "picture.bmp",
                    palettedBmp(8, 4, 4, std::string("\x00\x03\x04\x02", 4)), false},
        PaletteCase{"FourBits", "picture.bmp", palettedBmp(4, 4, 2, "\x10\x01"), true},
        PaletteCase{"FourBitsPastIt", "picture.bmp", palettedBmp(4, 4, 2, "\x10\x02"), false},
        // The low nibble past the row's last pixel is no pixel.
        PaletteCase{"FourBitsOfAnOddRow", "picture.bmp", palettedBmp(4, 3, 2, "\x10\x1f"), true},
        PaletteCase{"OneBit", "picture.bmp", palettedBmp(1, 4, 1, "\x0f"), true},
        PaletteCase{"OneBitPastIt", "picture.bmp", palettedBmp(1, 4, 1, "\x10"), false},
        PaletteCase{"NoRoomForIt", "picture.bmp",
                    "BM" + littleEndian(58, 4) + std::string(4, '\0') + littleEndian(50, 4) +
                        palettedBmp(8, 4, 1, std::string(4, '\0')).substr(14),
                    false},
        PaletteCase{"PngOfEightBits", "picture.png",
                    palettedPng(8, 4, 4, std::string("\x00\x00\x03\x01\x02", 5)), true},
        PaletteCase{"PngOfEightBitsPastIt", "picture.png",
                    palettedPng(8, 4, 4, std::string("\x00\x00\x03\x04\x02", 5)), false},
        PaletteCase{"PngOfFourBitsOfAnOddRow", "picture.png",
                    palettedPng(4, 3, 2, std::string("\x00\x10\x1f", 3)), true},
        PaletteCase{"PngOfFourBitsPastIt", "picture.png",
                    palettedPng(4, 4, 2, std::string("\x00\x10\x02", 3)), false},
        PaletteCase{"PngOfOneBitPastIt", "picture.png",
                    palettedPng(1, 4, 1, std::string("\x00\x10", 2)), false},
        // Filtered by the byte to the left, the bytes 0, 1, 1, 1 are the pixels 0, 1, 2, 3.
        PaletteCase{"PngFilteredWithinIt", "picture.png",
                    palettedPng(8, 4, 4, std::string("\x01\x00\x01\x01\x01", 5)), true},
        PaletteCase{"PngFilteredPastIt", "picture.png",
                    palettedPng(8, 4, 3, std::string("\x01\x00\x01\x01\x01", 5)), false},
        // Four pixels in three passes: the first, the third, then the second and the fourth.
        PaletteCase{"InterlacedPng", "picture.png",
                    palettedPng(8, 4, 4, std::string("\x00\x00\x00\x01\x00\x02\x03", 7), true),
                    true},
        PaletteCase{"InterlacedPngPastIt", "picture.png",
                    palettedPng(8, 4, 4, std::string("\x00\x00\x00\x01\x00\x02\x04", 7), true),
                    false}),
    [](const testing::TestParamInfo<PaletteCase>& row) { return row.param.label; });

struct BombCase {
    const char* label;
    const char* name;
    std::string bytes;
};

class PictureDecoderBomb : public PictureFiles, public testing::WithParamInterface<BombCase> {};

// Compressed pictures declaring far more than their file could decode to at their format's
// largest ratio; the same headers with the data they need load (the extremes below).
TEST_P(PictureDecoderBomb, IsRefusedFromItsHeaderAndLength) {
    const fs::path path = write(GetParam().name, GetParam().bytes);
    expectRefused(path, "File is NULL : \"" + path.string() + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PictureDecoderBomb,
    testing::Values(BombCase{"Png", "bomb.png", png(16384, 16384, 6, std::string(64, '\0'))},
                    BombCase{"Jpeg", "bomb.jpg", jpeg(16384, 16384, false, 4096)},
                    BombCase{"ProgressiveJpeg", "progressive.jpg", jpeg(16384, 16384, true, 4096)},
                    BombCase{"GifCanvas", "canvas.gif", gif(16384, 16384)}),
    [](const testing::TestParamInfo<BombCase>& row) { return row.param.label; });

struct ExtremeCase {
    const char* label;
    const char* name;
    std::function<std::string()> bytes;
    unsigned int width;
    unsigned int height;
    unsigned int channels;
};

class PictureDecoderExtreme : public PictureFiles,
                              public testing::WithParamInterface<ExtremeCase> {};

// Legitimate pictures at the limits: the checks must not refuse them.
TEST_P(PictureDecoderExtreme, Loads) {
    const ExtremeCase& extreme = GetParam();
    const PictureDecoder picture(write(extreme.name, extreme.bytes()), false);
    EXPECT_EQ(picture.width(), extreme.width);
    EXPECT_EQ(picture.height(), extreme.height);
    EXPECT_EQ(picture.channels(), extreme.channels);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureDecoderExtreme,
    testing::Values(
        ExtremeCase{"WidestPng", "wide.png", [] { return png(16384, 1, 0, '\0' + pattern(16384)); },
                    16384, 1, 1},
        // 76 kB as zlib deflates it best: 888 bytes of rows for each, near deflate's 1,032.
        ExtremeCase{"FlatPngOf4096", "flat.png",
                    [] { return png(4096, 4096, 6, flatRows(4096, 4096, "\x10\x20\x30\x40")); },
                    4096, 4096, 4},
        ExtremeCase{"TargaOfOneColour", "flat.tga", [] { return tga(4096, 4096, true); }, 4096,
                    4096, 3},
        ExtremeCase{"JpegAtTheLargestRatio", "flat.jpg",
                    [] { return jpeg(1024, 1024, false, 1024 * 1024 / 64 / 4); }, 1024, 1024, 1},
        ExtremeCase{"ProgressiveJpegAtTheLargestRatio", "progressive.jpg",
                    [] { return jpeg(1024, 1024, true, 1024 * 1024 / 64 / 8); }, 1024, 1024, 1},
        ExtremeCase{"JpegOfNoise", "noise.jpg", [] { return encodedJpeg(48, 32); }, 48, 32, 3}),
    [](const testing::TestParamInfo<ExtremeCase>& row) { return row.param.label; });

/// Restores the budget the test changed.
class PictureDecoderBudget : public PictureFiles {
protected:
    void TearDown() override {
        PictureDecoder::setBudget(m_kept);
        PictureFiles::TearDown();
    }

private:
    std::size_t m_kept = PictureDecoder::budget();
};

struct BudgetCase {
    const char* label;
    std::string bytes;
    std::size_t budget;
    const char* refusal; // after the quoted path; none when the picture loads
};

class PictureDecoderBudgets : public PictureDecoderBudget,
                              public testing::WithParamInterface<BudgetCase> {};

TEST_P(PictureDecoderBudgets, RefusesPicturesOverItFromTheirHeader) {
    const BudgetCase& row = GetParam();
    PictureDecoder::setBudget(row.budget);
    const fs::path path = write("picture", row.bytes);
    if (row.refusal == nullptr) {
        EXPECT_NO_THROW(PictureDecoder(path, false));
    } else {
        expectRefused(path, "Picture too large : \"" + path.string() + "\"" + row.refusal);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureDecoderBudgets,
    testing::Values(
        BudgetCase{"AtTheBudget", bmp(4, 3), 36, nullptr},
        BudgetCase{"OneByteOver", bmp(4, 3), 35,
                   " is 4 x 3 pixels, 36 bytes decoded, more than the budget of 35 bytes"},
        // The decoder gives a grey picture with a transparent value an alpha channel.
        BudgetCase{
            "TransparencyCounted",
            png(4, 3, 0, repeated(3, std::string(5, '\0')), pngChunk("tRNS", bigEndian(0, 2))), 23,
            " is 4 x 3 pixels, 24 bytes decoded, more than the budget of 23 bytes"}),
    [](const testing::TestParamInfo<BudgetCase>& row) { return row.param.label; });

// 16384 x 4097 RGBA pixels, each row one run, in 29 kB: 1 MiB over the default budget.
TEST_F(PictureDecoderBudget, DefaultsTo256MiB) {
    EXPECT_EQ(PictureDecoder::budget(), std::size_t{256} << 20);
    const std::string rows = repeated(4097, "\x80" + bigEndian(16384, 2) + "\x10\x20\x30\x40");
    const fs::path path = write("large.pic", pic(16384, 4097, 2, 0xf0, rows));
    expectRefused(path, "Picture too large : \"" + path.string() +
                            "\" is 16384 x 4097 pixels, 268500992 bytes decoded, more than the "
                            "budget of 268435456 bytes");
}

} // namespace
} // namespace kelo
