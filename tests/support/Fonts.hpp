/*
 * Gives tests fixed paths to font files, so that a test names a font by constant instead of
 * spelling out its location; nothing here checks that a file exists.
 */
#pragma once

// Fonts of the Debian packages scripts/install-deps.sh installs, where Debian puts them.
namespace kelo::test::fonts {

// A directory with its closing slash, so a file name can be appended directly.
inline constexpr const char* Noto = "/usr/share/fonts/truetype/noto/";
inline constexpr const char* Sans = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
inline constexpr const char* DejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* Cjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* Emoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";
inline constexpr const char* Hebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
inline constexpr const char* Arabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";

} // namespace kelo::test::fonts
