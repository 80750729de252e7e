// Feeds arbitrary bytes to AsepriteSheet as a sheet's JSON. Each must either throw
// std::runtime_error or give a sheet whose frames lie in its picture, whose tags and slice keys
// name frames it has, and whose tags play as animations that stay within their frames.

#include <kelo/scene/AsepriteSheet.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view json(reinterpret_cast<const char*>(data), size);
    try {
        const kelo::AsepriteSheet sheet(json, "fuzz.json");
        const glm::ivec2 picture = sheet.pictureSize();
        check(!sheet.frames().empty(), "a sheet without frames");
        for (const kelo::AsepriteSheet::Frame& frame : sheet.frames()) {
            check(frame.rect.x >= 0 && frame.rect.y >= 0 && frame.rect.width > 0 &&
                      frame.rect.height > 0 && frame.rect.x + frame.rect.width <= picture.x &&
                      frame.rect.y + frame.rect.height <= picture.y,
                  "a frame outside its picture");
            check(frame.duration > 0, "a frame of no time");
        }
        for (const kelo::AsepriteSheet::Tag& tag : sheet.tags()) {
            check(tag.from <= tag.to && tag.to < sheet.frames().size(), "a tag past the frames");
            std::vector<kelo::Animation::Frame> frames;
            for (std::uint32_t i = tag.from; i <= tag.to; ++i) {
                frames.push_back(
                    {.rect = {}, .duration = sheet.frames()[i].duration, .offset = {}});
            }
            const kelo::Animation animation(frames, tag.direction, tag.plays);
            for (const double time : {-1.0, 0.0, 1.0, 99.5, 1e5, 1e12, animation.duration()}) {
                check(animation.frameAt(time) < frames.size(), "a frame past the animation");
            }
        }
        for (const kelo::AsepriteSheet::Slice& slice : sheet.slices()) {
            for (const kelo::AsepriteSheet::Slice::Key& key : slice.keys) {
                check(key.frame < sheet.frames().size(), "a slice key past the frames");
            }
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
