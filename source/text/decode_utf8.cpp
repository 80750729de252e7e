/*
 * Decodes UTF-8 in one pass: the lead byte fixes how many bytes to expect and which second byte
 * may follow, and the continuation bytes then add six bits each.
 */
#include <kelo/text/decode_utf8.hpp>

namespace kelo {

void decodeUtf8(std::string_view utf8, std::u32string& out) {
    constexpr char32_t Replacement = 0xFFFD;
    out.clear();
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The length and the range of the second byte each lead allows: these bounds keep out
        // overlong forms, surrogates and code points past U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0Fu;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07u;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        } else {
            out.push_back(Replacement);
            ++i;
            continue;
        }
        // Stops at the first byte that cannot continue the sequence, or at the end of the text,
        // leaving that byte unread. E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        std::size_t taken = 1;
        while (taken < length && i + taken < utf8.size()) {
            const unsigned char next = byte(i + taken);
            if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) {
                break;
            }
            value = (value << 6) | (next & 0x3Fu);
            ++taken;
        }
        out.push_back(taken == length ? value : Replacement);
        // Skips just the bytes accepted: E2 82 41 gives one U+FFFD, and 41 is then decoded as a
        // letter. The lead is counted, so the loop moves on every time.
        i += taken;
    }
}

} // namespace kelo
