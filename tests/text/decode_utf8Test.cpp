/*
 * Decodes byte strings with decodeUtf8 and compares the whole UTF-32 result, covering well-formed
 * text, ill-formed sequences and an embedded NUL.
 */
#include <kelo/text/decode_utf8.hpp>

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelo {
namespace {

struct Decoding {
    const char* name;
    std::string utf8;
    std::u32string expected;
};

class DecodeUtf8 : public testing::TestWithParam<Decoding> {};

// Each maximal ill-formed subpart is one U+FFFD, and the good bytes after it are kept.
TEST_P(DecodeUtf8, ReplacesEachMaximalSubpart) {
    // The equality below would fail if the decoder appended to this content instead of replacing
    // it.
    std::u32string out = U"stale";
    decodeUtf8(GetParam().utf8, out);
    EXPECT_EQ(out, GetParam().expected);
}

// E2 82 is a valid start cut short, so both bytes become one U+FFFD; A0 cannot follow ED, so each
// byte of ED A0 80 gets its own. Nul passes explicit lengths because a plain literal would end at
// the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeUtf8,
    testing::Values(Decoding{"WellFormed", "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80",
                             U"a\u00e9\u20ac\U0001F600"},
                    Decoding{"Empty", "", U""}, Decoding{"LoneContinuation", "a\x80z", U"a\uFFFDz"},
                    Decoding{"InvalidLead", "\xff\xfe", U"\uFFFD\uFFFD"},
                    Decoding{"CutShort", "\xe2\x82z", U"\uFFFDz"},
                    Decoding{"CutAtTheEnd", "a\xf0\x9f\x98", U"a\uFFFD"},
                    Decoding{"Overlong", "\xc0\xaf\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Decoding{"Surrogate", "\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},
                    Decoding{"PastTheLast", "\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},
                    Decoding{"Nul", std::string("a\0b", 3), std::u32string(U"a\0b", 3)}),
    test::caseName<Decoding>);

} // namespace
} // namespace kelo
