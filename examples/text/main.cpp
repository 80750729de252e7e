// Shaped text: `text --shape FONT SIZE STRING` prints the layout of STRING in FONT at SIZE pixels
// per em, one glyph a line in visual order, as "GID X Y".
#include <kelo/text/Font.hpp>
#include <kelo/text/TextLayout.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

int shape(const char* file, const char* size, const char* text) {
    char* end = nullptr;
    const float pixels = std::strtof(size, &end);
    if (end == size || *end != '\0' || !(pixels > 0.0f) || pixels > 10000.0f) {
        throw std::invalid_argument("the size must be a number of pixels from 0 to 10000, not " +
                                    std::string(size));
    }
    const kelo::Font font{std::string(file)};
    const kelo::TextLayout layout(font, text, {.size = pixels});
    for (const kelo::TextLayout::Glyph& glyph : layout.glyphs()) {
        std::printf("%u %.2f %.2f\n", glyph.id, static_cast<double>(glyph.position.x),
                    static_cast<double>(glyph.position.y));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string_view mode = argc > 1 ? argv[1] : "";
        if (mode == "--shape" && argc == 5) {
            return shape(argv[2], argv[3], argv[4]);
        }
        std::fprintf(stderr, "usage: text --shape FONT SIZE STRING\n");
        return 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "text: %s\n", error.what());
        return 1;
    }
}
