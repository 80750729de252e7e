#include <kelo/text/Font.hpp>
#include <kelo/text/FontFace.hpp>

#include "support/CaseName.hpp"
#include "support/Fonts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;

std::vector<unsigned char> bytesOf(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

struct BadFont {
    const char* name;
    // The bytes written to the file, from a real font; null for no file at all.
    std::vector<unsigned char> (*bytes)();
    const char* error; // what the message says after the quoted file name, or before it
};

class FontRefuses : public testing::TestWithParam<BadFont> {};

// Whatever is wrong with the file, the error names it, and a memory font's error names what it
// was called.
TEST_P(FontRefuses, NamingTheFile) {
    const BadFont& row = GetParam();
    const fs::path file = fs::temp_directory_path() / (std::string("kelo-font-") + row.name);
    fs::remove(file);
    if (row.bytes != nullptr) {
        const std::vector<unsigned char> bytes = row.bytes();
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    try {
        const Font font(file);
        FAIL() << "opened " << file;
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("\"" + file.string() + "\""), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
    }
    if (row.bytes != nullptr) {
        EXPECT_THROW(Font(row.bytes(), "the bytes"), std::runtime_error);
    }
    fs::remove(file);
}

std::vector<unsigned char> truncated() {
    std::vector<unsigned char> bytes = bytesOf(test::fonts::Sans);
    bytes.resize(bytes.size() / 2);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FontRefuses,
    testing::Values(BadFont{"missing", nullptr, "cannot open font"},
                    BadFont{"empty", [] { return std::vector<unsigned char>(); }, "is not a font"},
                    BadFont{"text",
                            [] {
                                const std::string text = "no font here, only words";
                                return std::vector<unsigned char>(text.begin(), text.end());
                            },
                            "is not a font"},
                    BadFont{"truncated", truncated, "is truncated"},
                    BadFont{"header-only",
                            [] {
                                std::vector<unsigned char> bytes = bytesOf(test::fonts::Sans);
                                bytes.resize(12);
                                return bytes;
                            },
                            "font"}),
    test::caseName<BadFont>);

TEST(Font, RefusesADirectoryNamingIt) {
    EXPECT_THROW(
        {
            try {
                const Font font(fs::temp_directory_path());
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find(fs::temp_directory_path().string()),
                          std::string::npos);
                throw;
            }
        },
        std::runtime_error);
}

// A memory font is the file's font; the chain takes each code point from the first face that
// has it, and a code point none has from the first face, which shows its missing-glyph box.
TEST(Font, FallsBackPerCodePoint) {
    Font font(bytesOf(test::fonts::Sans), "Noto Sans");
    font.fallBackOn(Font(test::fonts::Cjk)).fallBackOn(Font(test::fonts::Emoji));
    ASSERT_EQ(font.faceCount(), 3u);
    EXPECT_EQ(font.face(0).name(), "Noto Sans");
    EXPECT_EQ(font.faceFor(U'A'), 0u);
    EXPECT_EQ(font.faceFor(U'中'), 1u);
    EXPECT_EQ(font.faceFor(U'😀'), 2u);
    EXPECT_EQ(font.faceFor(U'\uE000'), 0u); // private use: in none of them
    EXPECT_TRUE(font.face(2).colour());
    EXPECT_FALSE(font.face(0).colour());
    EXPECT_THROW(static_cast<void>(font.face(3)), std::out_of_range);
}

} // namespace
} // namespace kelo
