#include <kelo/texture/TextureBuffer.hpp>

#include <gtest/gtest.h>

// The writer's own code trips a warning that is not ours to mend.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> bytesOf(const TextureBuffer& buffer) {
    const std::size_t size = std::size_t{buffer.width()} * buffer.height() *
                             TextureBuffer::BytePerPixel(buffer.format());
    return {buffer.data_ptr(), buffer.data_ptr() + size};
}

// Distinct bytes in every row and channel, so that any misplaced byte shows.
std::vector<unsigned char> pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    return bytes;
}

std::vector<unsigned char> rowsReversed(const std::vector<unsigned char>& bytes, std::size_t row) {
    std::vector<unsigned char> reversed;
    for (std::size_t start = bytes.size(); start >= row; start -= row) {
        reversed.insert(reversed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start - row),
                        bytes.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return reversed;
}

std::string bigEndian(unsigned int value, int bytes) {
    std::string out;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out += static_cast<char>(value >> shift & 0xff);
    }
    return out;
}

std::string littleEndian(unsigned int value, int bytes) {
    std::string out;
    for (int shift = 0; shift < 8 * bytes; shift += 8) {
        out += static_cast<char>(value >> shift & 0xff);
    }
    return out;
}

// The header of a 24-bit bitmap stored top row first, which gives it a negative height.
std::string topDownBitmap(unsigned int width, unsigned int height) {
    return "BM" + std::string(8, '\0') + littleEndian(54, 4) + littleEndian(40, 4) +
           littleEndian(width, 4) + littleEndian(0u - height, 4) + littleEndian(1, 2) +
           littleEndian(24, 2) + std::string(24, '\0');
}

// A Softimage PIC of RGB pixels, in one packet of the given type (0 raw, 2 in runs).
std::string softimage(unsigned int width, unsigned int height, unsigned int type,
                      const std::string& rows) {
    return "\x53\x80\xf6\x34" + std::string(84, '\0') + "PICT" + bigEndian(width, 2) +
           bigEndian(height, 2) + bigEndian(0x3f800000, 4) + bigEndian(3, 2) + bigEndian(0, 2) +
           std::string("\x00\x08", 2) + static_cast<char>(type) + "\xe0" + rows;
}

// Every row one run of a single colour; the decoder would need 4 bytes a pixel for it.
std::string softimageInRuns(unsigned int width, unsigned int height) {
    std::string rows;
    for (unsigned int y = 0; y < height; ++y) {
        rows += "\x80" + bigEndian(width, 2) + "\x10\x20\x30";
    }
    return softimage(width, height, 2, rows);
}

// A PNG of one grey pixel whose data inflates to `inflated` bytes.
std::string onePixelPng(int inflated) {
    std::vector<unsigned char> zeros(static_cast<std::size_t>(inflated));
    int size = 0;
    unsigned char* const deflated = stbi_zlib_compress(zeros.data(), inflated, &size, 8);
    const std::string data(reinterpret_cast<const char*>(deflated), static_cast<std::size_t>(size));
    std::free(deflated);
    // The decoder does not check the sums, left at 0.
    const auto chunk = [](const std::string& type, const std::string& content) {
        return bigEndian(static_cast<unsigned int>(content.size()), 4) + type + content +
               bigEndian(0, 4);
    };
    return "\x89PNG\r\n\x1a\n" +
           chunk("IHDR", bigEndian(1, 4) + bigEndian(1, 4) + std::string("\x08\0\0\0\0", 5)) +
           chunk("IDAT", data) + chunk("IEND", "");
}

/// A directory for the picture files of one test, gone after it.
class TextureBufferFiles : public testing::Test {
protected:
    void SetUp() override {
        m_directory =
            fs::path(testing::TempDir()) / ("kelo-texturebuffer-" + std::to_string(getpid()));
        fs::create_directories(m_directory);
    }
    void TearDown() override { fs::remove_all(m_directory); }

    fs::path png(const std::string& name, int width, int height, int channels,
                 const std::vector<unsigned char>& bytes) const {
        fs::path path = m_directory / name;
        EXPECT_NE(
            stbi_write_png(path.c_str(), width, height, channels, bytes.data(), width * channels),
            0);
        return path;
    }

    fs::path text(const std::string& name, const std::string& content) const {
        fs::path path = m_directory / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    fs::path m_directory;
};

struct ChannelCase {
    int channels;
    unsigned int format;
    int height = 3;
};

class TextureBufferDecoding : public TextureBufferFiles,
                              public testing::WithParamInterface<ChannelCase> {};

// Five pixels make rows whose length is no multiple of 4 bytes; three rows keep a middle row,
// four have none, so that each half of the rows swaps with the other and no more.
TEST_P(TextureBufferDecoding, StoresRowsTopFirstOrFlippedLikeFlipVerticaly) {
    const auto [channels, format, height] = GetParam();
    const std::vector<unsigned char> picture = pattern(
        std::size_t{5} * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    const fs::path path = png("picture.png", 5, height, channels, picture);

    const TextureBuffer upright(path, false);
    EXPECT_EQ(upright.width(), 5u);
    EXPECT_EQ(upright.height(), static_cast<unsigned int>(height));
    EXPECT_EQ(upright.format(), format);
    EXPECT_FALSE(upright.empty());
    EXPECT_EQ(bytesOf(upright), picture);

    TextureBuffer flipped(path, true);
    EXPECT_EQ(flipped.format(), format);
    EXPECT_EQ(bytesOf(flipped), rowsReversed(picture, 5 * static_cast<std::size_t>(channels)));

    flipped.flipVerticaly();
    EXPECT_EQ(bytesOf(flipped), picture);
}

INSTANTIATE_TEST_SUITE_P(Channels, TextureBufferDecoding,
                         testing::Values(ChannelCase{1, GL_RED}, ChannelCase{2, GL_RG},
                                         ChannelCase{3, GL_RGB}, ChannelCase{4, GL_RGBA},
                                         ChannelCase{4, GL_RGBA, 4}));

class TextureBufferSaving : public TextureBufferFiles,
                            public testing::WithParamInterface<ChannelCase> {};

// The first row goes to the top of the file, where a decoder without flip puts it back first.
TEST_P(TextureBufferSaving, WritesAPngThatDecodesToTheSameRowsInTheSameOrder) {
    const auto [channels, format, height] = GetParam();
    const std::vector<unsigned char> picture = pattern(
        std::size_t{5} * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels));
    const TextureBuffer original(5, static_cast<unsigned int>(height), picture.data(), format);
    const fs::path path = m_directory / "saved.png";
    original.save(path);

    const TextureBuffer upright(path, false);
    EXPECT_EQ(upright.width(), 5u);
    EXPECT_EQ(upright.height(), static_cast<unsigned int>(height));
    EXPECT_EQ(upright.format(), format);
    EXPECT_EQ(bytesOf(upright), picture);
    EXPECT_EQ(bytesOf(TextureBuffer(path, true)),
              rowsReversed(picture, 5 * static_cast<std::size_t>(channels)));
}

INSTANTIATE_TEST_SUITE_P(Channels, TextureBufferSaving,
                         testing::Values(ChannelCase{1, GL_RED}, ChannelCase{2, GL_RG},
                                         ChannelCase{3, GL_RGB}, ChannelCase{4, GL_RGBA}));

TEST_F(TextureBufferFiles, SavingAnEmptyPictureOrIntoNoFolderThrowsAndWritesNothing) {
    EXPECT_THROW(TextureBuffer().save(m_directory / "empty.png"), std::runtime_error);
    EXPECT_FALSE(fs::exists(m_directory / "empty.png"));
    const std::vector<unsigned char> pixel{1, 2, 3};
    EXPECT_THROW(TextureBuffer(1, 1, pixel.data(), GL_RGB).save(m_directory / "none" / "a.png"),
                 std::runtime_error);
}

enum class Make { Nothing, Directory, File };

struct FailureCase {
    const char* label;
    const char* name;
    Make make;
    std::string content;
    const char* prefix;
    const char* suffix;
};

class TextureBufferFailure : public TextureBufferFiles,
                             public testing::WithParamInterface<FailureCase> {};

TEST_P(TextureBufferFailure, ThrowsItsMessageAndKeepsThePicture) {
    const FailureCase& failure = GetParam();
    const fs::path path = m_directory / failure.name;
    if (failure.make == Make::Directory) {
        fs::create_directory(path);
    } else if (failure.make == Make::File) {
        text(failure.name, failure.content);
    }
    const std::vector<unsigned char> picture = pattern(3 * 2 * 4);
    TextureBuffer buffer(png("kept.png", 3, 2, 4, picture), false);

    try {
        buffer.load(path, true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), failure.prefix + ("\"" + path.string() + "\"") + failure.suffix);
    }
    EXPECT_EQ(buffer.width(), 3u);
    EXPECT_EQ(buffer.height(), 2u);
    EXPECT_EQ(buffer.format(), static_cast<unsigned int>(GL_RGBA));
    EXPECT_EQ(bytesOf(buffer), picture);
}

// The oversized pictures are bare headers: refusing them must not need their pixels.
INSTANTIATE_TEST_SUITE_P(
    Paths, TextureBufferFailure,
    testing::Values(
        FailureCase{"Directory", "folder.png", Make::Directory, "", "Cannot load file : ", ""},
        FailureCase{"Missing", "missing.png", Make::Nothing, "", "Cannot load file : ", ""},
        FailureCase{"NotAPicture", "notes.png", Make::File, "no picture here",
                    "File is NULL : ", ""},
        FailureCase{"Empty", "empty.png", Make::File, "", "File is NULL : ", ""},
        FailureCase{"TooWide", "wide.pgm", Make::File, "P5\n16385 1\n255\n",
                    "Picture too large : ", " is 16385 x 1 pixels, more than 16384 on a side"},
        FailureCase{"TooTall", "tall.pgm", Make::File, "P5\n1 20000\n255\n",
                    "Picture too large : ", " is 1 x 20000 pixels, more than 16384 on a side"},
        FailureCase{"TopDownTooTall", "tall.bmp", Make::File, topDownBitmap(1, 20000),
                    "Picture too large : ", " is 1 x 20000 pixels, more than 16384 on a side"},
        // A header stbi_info cannot read, of a picture the decoder would take without its
        // own limit: 16385 x 16385 pixels in 98 kB.
        FailureCase{"TooLargeForItsHeader", "large.pic", Make::File, softimageInRuns(16385, 16385),
                    "File is NULL : ", ""},
        // The decoder would keep all of it for the one pixel.
        FailureCase{"InflatesPastItsPixels", "inflating.png", Make::File, onePixelPng(1 << 20),
                    "File is NULL : ", ""}),
    [](const testing::TestParamInfo<FailureCase>& row) { return row.param.label; });

// Rows of 8 pixels or more are written in runs, shorter ones flat: the checks for a file cut
// short must pass both.
TEST_F(TextureBufferFiles, LoadsRadiancePicturesFlatOrInRuns) {
    for (const int width : {5, 9}) {
        const std::vector<float> radiance(static_cast<std::size_t>(width) * 3 * 3, 0.5f);
        const fs::path path = m_directory / ("picture-" + std::to_string(width) + ".hdr");
        ASSERT_NE(stbi_write_hdr(path.c_str(), width, 3, 3, radiance.data()), 0);

        const TextureBuffer buffer(path, true);
        EXPECT_EQ(buffer.width(), static_cast<unsigned int>(width));
        EXPECT_EQ(buffer.height(), 3u);
        EXPECT_EQ(buffer.format(), static_cast<unsigned int>(GL_RGB));
    }
}

// The decoder works on RGBA copies of these; the loader hands out only the file's channels.
TEST_F(TextureBufferFiles, LoadsAnRgbSoftimagePictureAsRgb) {
    const std::vector<unsigned char> picture = pattern(5 * 3 * 3);
    const fs::path path =
        text("picture.pic", softimage(5, 3, 0, std::string(picture.begin(), picture.end())));

    const TextureBuffer upright(path, false);
    EXPECT_EQ(upright.format(), static_cast<unsigned int>(GL_RGB));
    EXPECT_EQ(bytesOf(upright), picture);
    const TextureBuffer flipped(path, true);
    EXPECT_EQ(bytesOf(flipped), rowsReversed(picture, 5 * 3));
}

class TextureBufferDamaged : public testing::TestWithParam<const char*> {};

// Inputs the fuzzer found to break the decoder (an overflow of a Huffman table or of a header
// number, a null pointer read, a loop for ever, pixels never read, colours from a palette never
// read) or to cost it seconds and
// gigabytes (headers of pictures hundreds of times larger than their file can hold), refused
// before it gets there. A regression shows in the sanitizer build, as a test that never ends or
// as a picture loaded. Reading the file itself, the decoder once found a PGM header 170 bytes
// into the one that starts like a JPEG; the run-length TGA starts with 0xff, as a JPEG does, but
// without the start of image after it. The two JPEGs' scans end at a marker before their blocks
// do, a baseline one (from the fuzzer) at a marker no JPEG has, a progressive one at a restart
// marker where there are no restarts: the decoder reads bits past the marker (the harmless report
// of scripts/ubsan.supp), then refuses the marker. The paletted PNG of two colours names others:
// the decoder would colour them from a palette it never set.
TEST_P(TextureBufferDamaged, RefusedBeforeTheDecoderBreaks) {
    const fs::path path = fs::path("tests/texture/regressions") / GetParam();
    ASSERT_TRUE(fs::is_regular_file(path));
    for (const bool flip : {false, true}) {
        TextureBuffer buffer;
        try {
            buffer.load(path, flip);
            FAIL() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), "File is NULL : \"" + path.string() + "\"");
        }
        EXPECT_TRUE(buffer.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fuzzed, TextureBufferDamaged,
    testing::Values("huffman-table-overflow.jpg", "huffman-table-overflow-after-fill-bytes.jpg",
                    "header-number-overflow.pgm", "header-number-overflow-behind-a-jpeg-start.jpg",
                    "damaged-rgb.pic", "truncated-run-length-row.hdr", "truncated-flat-pixels.hdr",
                    "bitmap-without-its-pixels.bmp", "run-length-targa-without-its-runs.tga",
                    "run-length-targa-starting-like-a-jpeg.tga",
                    "scan-ending-at-an-unknown-marker.jpg",
                    "progressive-scan-ending-at-a-restart-marker.jpg",
                    "bitmap-with-its-pixels-before-its-palette.bmp",
                    "paletted-png-naming-colours-past-its-palette.png"),
    [](const testing::TestParamInfo<const char*>& row) {
        std::string name = row.param;
        std::replace_if(
            name.begin(), name.end(),
            [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

#ifndef __EMSCRIPTEN__ // a page's files hold no devices
// The decoder reads a picture from memory: a file that never ends is refused before it is read.
TEST(TextureBuffer, RefusesADeviceWithoutReadingIt) {
    try {
        const TextureBuffer device("/dev/zero", false);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "File is NULL : \"/dev/zero\"");
    }
}
#endif

TEST_F(TextureBufferFiles, LoadsAPictureAtTheSizeLimit) {
    const TextureBuffer buffer(png("limit.png", 16384, 1, 1, pattern(16384)), false);
    EXPECT_EQ(buffer.width(), 16384u);
    EXPECT_EQ(bytesOf(buffer), pattern(16384));
}

TEST_F(TextureBufferFiles, EmptyBeforeLoadingAndAfterFree) {
    TextureBuffer buffer;
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.format(), static_cast<unsigned int>(GL_RED));

    buffer.load(png("picture.png", 2, 2, 3, pattern(12)), false);
    EXPECT_FALSE(buffer.empty());

    buffer.free();
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(buffer.width(), 0u);
    EXPECT_EQ(buffer.height(), 0u);
    EXPECT_EQ(buffer.format(), static_cast<unsigned int>(GL_RED));
}

TEST(TextureBuffer, CopiesAreDeepAndIndependent) {
    std::vector<unsigned char> source = pattern(2 * 3 * 3);
    const std::vector<unsigned char> picture = source;
    const TextureBuffer original(2, 3, source.data(), GL_RGB);
    source.assign(source.size(), 0);

    TextureBuffer copy = original;
    copy.flipVerticaly();

    EXPECT_EQ(bytesOf(original), picture);
    EXPECT_EQ(bytesOf(copy), rowsReversed(picture, 2 * 3));
}

TEST(TextureBuffer, RawLoadReplacesOnlyTheBytes) {
    TextureBuffer buffer(2, 1, pattern(8).data(), GL_RGBA);
    const std::vector<unsigned char> replacement(8, 200);

    buffer.load(replacement.data(), replacement.size());

    EXPECT_EQ(buffer.width(), 2u);
    EXPECT_EQ(buffer.height(), 1u);
    EXPECT_EQ(buffer.format(), static_cast<unsigned int>(GL_RGBA));
    EXPECT_EQ(bytesOf(buffer), replacement);
}

struct ExpandCase {
    const char* label;
    unsigned int format;
    bool alpha;
    std::vector<unsigned char> from;
    unsigned int into;
    std::vector<unsigned char> expected;
};

class TextureBufferExpansion : public testing::TestWithParam<ExpandCase> {};

// Two pixels of each format: grey spreads over the colour channels, alpha stays alpha, and a
// picture without alpha is opaque once alpha is asked for.
TEST_P(TextureBufferExpansion, SpreadsGreyOverTheColoursAndKeepsAlpha) {
    const ExpandCase& row = GetParam();
    const TextureBuffer picture(2, 1, row.from.data(), row.format);

    const TextureBuffer colour = picture.expanded(row.alpha);

    EXPECT_EQ(colour.width(), 2u);
    EXPECT_EQ(colour.height(), 1u);
    EXPECT_EQ(colour.format(), row.into);
    EXPECT_EQ(bytesOf(colour), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TextureBufferExpansion,
    testing::Values(
        ExpandCase{"Grey", GL_RED, false, {128, 7}, GL_RGB, {128, 128, 128, 7, 7, 7}},
        ExpandCase{"GreyAndAlpha",
                   GL_RG,
                   false,
                   {128, 255, 7, 0},
                   GL_RGBA,
                   {128, 128, 128, 255, 7, 7, 7, 0}},
        ExpandCase{
            "GreyWithAlpha", GL_RED, true, {128, 7}, GL_RGBA, {128, 128, 128, 255, 7, 7, 7, 255}},
        ExpandCase{"Colour", GL_RGB, false, {1, 2, 3, 4, 5, 6}, GL_RGB, {1, 2, 3, 4, 5, 6}},
        ExpandCase{"ColourWithAlpha",
                   GL_RGB,
                   true,
                   {1, 2, 3, 4, 5, 6},
                   GL_RGBA,
                   {1, 2, 3, 255, 4, 5, 6, 255}},
        ExpandCase{"ColourAndAlpha",
                   GL_RGBA,
                   true,
                   {1, 2, 3, 4, 5, 6, 7, 8},
                   GL_RGBA,
                   {1, 2, 3, 4, 5, 6, 7, 8}}),
    [](const testing::TestParamInfo<ExpandCase>& row) { return row.param.label; });

TEST(TextureBuffer, CutsARectangleRowsInTheirOrderAndRefusesOneOutside) {
    // 4 × 3 grey pixels, each its own index.
    const std::vector<unsigned char> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const TextureBuffer picture(4, 3, bytes.data(), GL_RED);

    const TextureBuffer part = picture.cut(1, 1, 3, 2);

    EXPECT_EQ(part.width(), 3u);
    EXPECT_EQ(part.height(), 2u);
    EXPECT_EQ(part.format(), static_cast<unsigned int>(GL_RED));
    EXPECT_EQ(bytesOf(part), (std::vector<unsigned char>{5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(bytesOf(picture.cut(0, 0, 4, 3)), bytes);
    try {
        static_cast<void>(picture.cut(2, 1, 3, 2));
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "no rectangle of 3 x 2 at (2, 1) in a picture of 4 x 3");
    }
    EXPECT_THROW(static_cast<void>(picture.cut(0, 2, 1, 2)), std::out_of_range);
}

struct PixelSizeCase {
    unsigned int format;
    unsigned int bytes;
};

class TextureBufferPixelSize : public testing::TestWithParam<PixelSizeCase> {};

TEST_P(TextureBufferPixelSize, CountsBytesOfEachFormat) {
    EXPECT_EQ(TextureBuffer::BytePerPixel(GetParam().format), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureBufferPixelSize,
                         testing::Values(PixelSizeCase{0, 0}, PixelSizeCase{1, 1},
                                         PixelSizeCase{GL_RED, 1}, PixelSizeCase{GL_RG, 2},
                                         PixelSizeCase{GL_RGB, 3}, PixelSizeCase{GL_RGBA, 4}));

TEST(TextureBuffer, UnknownFormatThrowsWithItsValue) {
    try {
        TextureBuffer::BytePerPixel(GL_BGRA);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unkwon byter per pixel for 32993");
    }
    const unsigned char pixels[4] = {};
    EXPECT_THROW(TextureBuffer(1, 1, pixels, 2), std::runtime_error);
}

} // namespace
} // namespace kelo
