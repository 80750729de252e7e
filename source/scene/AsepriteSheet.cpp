/*
 * Reads the JSON description of a sprite sheet, checks its fields, and builds an atlas and
 * animations from it. The constructor takes frames before tags and slices, whose frame numbers are
 * checked against the count of frames. Frames with the same rectangle share one entry in
 * `m_rects`, and `m_pictureOf` leads from a frame to that entry. `atlas` cuts the picture by
 * `m_rects` in order, and `animation` asks the atlas for rectangles by the same numbers, so it
 * needs an atlas that counts its pictures that way. Bad data ends in a std::runtime_error that
 * starts with the file's path.
 */
#include <kelo/scene/AsepriteSheet.hpp>

#include <kelo/texture/TextureBuffer.hpp>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace kelo {

namespace {

// Keeps the file's order of keys: a hash of frames lists them in their order.
using Json = nlohmann::ordered_json;

// Being noreturn, it lets functions such as `parse` and `direction` end on a call to it without
// returning a value.
[[noreturn]] void fail(const std::filesystem::path& file, const std::string& what) {
    throw std::runtime_error(file.string() + ": " + what);
}

/// Reads the fields of one JSON object, naming each by its path in messages.
class Fields {
public:
    // Keeps references to the file's path and the JSON value, so both must outlive this object;
    // only the field path is its own copy.
    Fields(const std::filesystem::path& file, const Json& value, std::string path)
        : m_file(file), m_value(value), m_path(std::move(path)) {
        if (!m_value.is_object()) {
            fail(m_file, m_path + " is not an object");
        }
    }

    bool has(const char* key) const { return m_value.contains(key); }

    // A missing key is an error here, so optional fields are asked for with `has` first. The
    // reference returned points into the parsed document.
    const Json& at(const char* key) const {
        const auto found = m_value.find(key);
        if (found == m_value.end()) {
            fail(m_file, m_path + " has no \"" + key + "\"");
        }
        return *found;
    }

    // The path grows with each level: a bad width in the sheet's size is reported as "the
    // sheet.meta.size.w".
    Fields object(const char* key) const { return {m_file, at(key), name(key)}; }

    std::string string(const char* key) const {
        const Json& value = at(key);
        if (!value.is_string()) {
            fail(m_file, name(key) + " is not a string");
        }
        return value.get<std::string>();
    }

    // The result is narrowed to 32 bits after the range check, so `low` and `high` must themselves
    // fit in 32 bits.
    std::int32_t integer(const char* key, std::int64_t low, std::int64_t high) const {
        const Json& value = at(key);
        if (!value.is_number_integer()) {
            fail(m_file, name(key) + " is not a whole number");
        }
        // An unsigned value beyond the signed range would turn negative in a plain cast:
        // 18446744073709551615 would become -1 and pass where `low` is -16384. Cut to the largest
        // signed number, it fails the check below instead.
        const std::int64_t number =
            value.is_number_unsigned()
                ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                      value.get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()))
                : value.get<std::int64_t>();
        if (number < low || number > high) {
            fail(m_file, name(key) + " is " + std::to_string(number) + ", outside " +
                             std::to_string(low) + " to " + std::to_string(high));
        }
        return static_cast<std::int32_t>(number);
    }

    bool boolean(const char* key) const {
        const Json& value = at(key);
        if (!value.is_boolean()) {
            fail(m_file, name(key) + " is not true or false");
        }
        return value.get<bool>();
    }

    // Pictures are at most 16384 pixels a side, and so is everything in them.
    AsepriteSheet::Rectangle rectangle(const char* key) const {
        // The position may be negative but the size may not; whether the rectangle fits its
        // picture is left to `inside`.
        const Fields r = object(key);
        return {r.integer("x", -Side, Side), r.integer("y", -Side, Side), r.integer("w", 0, Side),
                r.integer("h", 0, Side)};
    }

    glm::ivec2 size(const char* key) const {
        const Fields r = object(key);
        return {r.integer("w", 0, Side), r.integer("h", 0, Side)};
    }

    std::string name(const char* key) const { return m_path + "." + key; }
    const Json& value() const { return m_value; }

    // Also keeps a sum such as x + width within 32768, so `inside` can add without overflow.
    static constexpr std::int64_t Side = 16384;

private:
    const std::filesystem::path& m_file;
    const Json& m_value;
    std::string m_path;
};

std::string readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    // On some systems a directory opens as a stream and fails only when read, so it is asked about
    // separately.
    if (!stream || std::filesystem::is_directory(file)) {
        fail(file, "cannot be read");
    }
    std::ostringstream text;
    // An empty file gives an empty string, which `parse` then reports as bad JSON.
    text << stream.rdbuf();
    return text.str();
}

// Turns the library's exceptions into the one `fail` throws. The handler for parse_error has to
// stay first, since that type derives from the one caught after it.
Json parse(std::string_view text, const std::filesystem::path& file) {
    try {
        return Json::parse(text);
    } catch (const Json::parse_error& error) {
        // The parser counts bytes; a person counts lines.
        const std::size_t at =
            std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, text.size());
        // If byte 5 is at fault and the only line break is byte 2, `at` is 4, the line is 2 and
        // the column is 4 - 2 + 1 = 3. Columns count bytes, so a character of several bytes counts
        // more than once.
        const std::string_view before = text.substr(0, at);
        const std::size_t line =
            1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
        const std::size_t lineStart = before.rfind('\n');
        const std::size_t column =
            at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
        fail(file,
             "bad JSON at line " + std::to_string(line) + ", column " + std::to_string(column));
    } catch (const Json::exception& error) {
        // A number too large for any type, or bytes that are no UTF-8.
        const std::string what = error.what();
        fail(file, "bad JSON: " + what.substr(what.find("] ") + 2)); // less the library's tag
    }
}

// Names must match exactly, and an unknown one is an error rather than a silent forward; a tag
// with no direction at all is settled by the caller.
Animation::Direction direction(const std::string& name, const std::filesystem::path& file,
                               const std::string& where) {
    if (name == "forward") {
        return Animation::Direction::Forward;
    }
    if (name == "reverse") {
        return Animation::Direction::Reverse;
    }
    if (name == "pingpong") {
        return Animation::Direction::PingPong;
    }
    if (name == "pingpong_reverse") {
        return Animation::Direction::PingPongReverse;
    }
    fail(file, where + " is \"" + name + "\", no direction");
}

// "repeat" is written as a string of digits by the exporter; a number is taken too.
std::uint32_t plays(const Fields& tag, const std::filesystem::path& file) {
    // With no count the result is 0, which `Animation` plays for ever.
    if (!tag.has("repeat")) {
        return 0;
    }
    const Json& value = tag.at("repeat");
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // Nine digits are at most 999999999, which fits the result and keeps std::stoul from
        // throwing. The number form below has the same limit. Signs and spaces are refused, which
        // std::stoul alone would accept.
        if (text.empty() || text.size() > 9 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            fail(file, tag.name("repeat") + " is \"" + text + "\", not a count");
        }
        return static_cast<std::uint32_t>(std::stoul(text));
    }
    return static_cast<std::uint32_t>(tag.integer("repeat", 0, 999'999'999));
}

// A rectangle may touch the far edges: in a width of 64, x 48 with width 16 fits and x 49 does
// not. One with no width or no height is never inside.
bool inside(const AsepriteSheet::Rectangle& rect, glm::ivec2 size) {
    return rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
           rect.x + rect.width <= size.x && rect.y + rect.height <= size.y;
}

} // namespace

// The text is a temporary that lives until the delegated constructor returns, so the view of it
// stays valid throughout.
AsepriteSheet::AsepriteSheet(const std::filesystem::path& file)
    : AsepriteSheet(readFile(file), file) {}

AsepriteSheet::AsepriteSheet(std::string_view json, const std::filesystem::path& file)
    : m_file(file) {
    // `root`, `meta` and the references taken below all point into this document, so it has to
    // stay in scope to the end of the constructor.
    const Json document = parse(json, file);
    const Fields root(file, document, "the sheet");
    const Fields meta = root.object("meta");
    // The image is looked for beside the sheet; an absolute path in the JSON replaces the folder,
    // as path's operator/ does.
    m_picture = file.parent_path() / meta.string("image");
    m_pictureSize = meta.size("size");

    const Json& frames = root.at("frames");
    // Serves both layouts of "frames" below: checks one entry and appends it to `m_frames`, or
    // throws.
    const auto readFrame = [&](const Fields& fields, std::string name) {
        Frame frame;
        frame.name = std::move(name);
        frame.rect = fields.rectangle("frame");
        if (!inside(frame.rect, m_pictureSize)) {
            fail(file, fields.name("frame") + " leaves the picture of " +
                           std::to_string(m_pictureSize.x) + " x " +
                           std::to_string(m_pictureSize.y));
        }
        if (fields.has("rotated") && fields.boolean("rotated")) {
            fail(file, fields.name("rotated") + ": rotated frames are not read");
        }
        // At least 1, because `Animation` throws for a frame that lasts 0 ms.
        frame.duration = static_cast<std::uint32_t>(fields.integer("duration", 1, 999'999'999));
        // A sheet without these two fields is taken as untrimmed: the whole frame is then the size
        // of its rectangle, and the trimmed part starts at 0, 0.
        frame.size = fields.has("sourceSize") ? fields.size("sourceSize")
                                              : glm::ivec2(frame.rect.width, frame.rect.height);
        frame.trimmed = fields.has("spriteSourceSize")
                            ? fields.rectangle("spriteSourceSize")
                            : Rectangle{0, 0, frame.rect.width, frame.rect.height};
        // Trimming moves a picture but does not scale it, so both rectangles must agree in size.
        // Lying within the whole frame also keeps the offsets worked out in `animation` from going
        // negative.
        if (frame.trimmed.width != frame.rect.width || frame.trimmed.height != frame.rect.height ||
            !inside(frame.trimmed, frame.size)) {
            fail(file, fields.name("spriteSourceSize") +
                           " is not the frame's rectangle within its whole size");
        }
        m_frames.push_back(std::move(frame));
    };
    // Either layout fills `m_frames` in the file's order, and that order matters: tags and slice
    // keys refer to frames by position, not by name.
    if (frames.is_array()) {
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const Fields fields(file, frames[i], "frames[" + std::to_string(i) + "]");
            readFrame(fields,
                      fields.has("filename") ? fields.string("filename") : std::to_string(i));
        }
    } else if (frames.is_object()) {
        for (const auto& [name, value] : frames.items()) {
            readFrame(Fields(file, value, "frames[\"" + name + "\"]"), name);
        }
    } else {
        fail(file, "the sheet.frames is neither an array nor an object");
    }
    // Must come before `last` is computed, since 0 - 1 would wrap. It also means the animation of
    // the whole sheet has at least one frame.
    if (m_frames.empty()) {
        fail(file, "the sheet has no frame");
    }
    const auto last = static_cast<std::int64_t>(m_frames.size() - 1);

    if (meta.has("frameTags")) {
        const Json& tags = meta.at("frameTags");
        if (!tags.is_array()) {
            fail(file, meta.name("frameTags") + " is not an array");
        }
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const Fields fields(file, tags[i],
                                meta.name("frameTags") + "[" + std::to_string(i) + "]");
            Tag tag;
            tag.name = fields.string("name");
            tag.from = static_cast<std::uint32_t>(fields.integer("from", 0, last));
            // The lower bound is `from`, so a tag covers at least one frame: with `from` 3, a `to`
            // of 2 is refused and 3 gives a single frame.
            tag.to = static_cast<std::uint32_t>(fields.integer("to", tag.from, last));
            tag.direction = fields.has("direction") ? direction(fields.string("direction"), file,
                                                                fields.name("direction"))
                                                    : Animation::Direction::Forward;
            tag.plays = plays(fields, file);
            m_tags.push_back(std::move(tag));
        }
    }

    if (meta.has("slices")) {
        const Json& slices = meta.at("slices");
        if (!slices.is_array()) {
            fail(file, meta.name("slices") + " is not an array");
        }
        for (std::size_t i = 0; i < slices.size(); ++i) {
            const Fields fields(file, slices[i],
                                meta.name("slices") + "[" + std::to_string(i) + "]");
            Slice slice;
            slice.name = fields.string("name");
            const Json& keys = fields.at("keys");
            if (!keys.is_array()) {
                fail(file, fields.name("keys") + " is not an array");
            }
            for (std::size_t k = 0; k < keys.size(); ++k) {
                const Fields key(file, keys[k],
                                 fields.name("keys") + "[" + std::to_string(k) + "]");
                Slice::Key entry;
                // The frame must exist, but keys stay in the file's order, neither sorted nor
                // checked for repeats.
                entry.frame = static_cast<std::uint32_t>(key.integer("frame", 0, last));
                // Checked for range only, so the bounds may start at negative coordinates or reach
                // past the frame.
                entry.bounds = key.rectangle("bounds");
                if (key.has("center")) {
                    entry.center = key.rectangle("center");
                }
                if (key.has("pivot")) {
                    const Fields pivot = key.object("pivot");
                    entry.pivot = glm::ivec2(pivot.integer("x", -Fields::Side, Fields::Side),
                                             pivot.integer("y", -Fields::Side, Fields::Side));
                }
                slice.keys.push_back(entry);
            }
            m_slices.push_back(std::move(slice));
        }
    }

    // The exporter writes a frame that repeats another as the same rectangle: pack it once.
    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>, std::size_t> seen;
    for (const Frame& frame : m_frames) {
        const auto key =
            std::make_tuple(frame.rect.x, frame.rect.y, frame.rect.width, frame.rect.height);
        // For a rectangle seen before, emplace changes nothing and returns the earlier entry. The
        // new number is taken before the push below, so it is the index the rectangle will get.
        // Rectangles A, B, A leave A, B in `m_rects` and 0, 1, 0 in `m_pictureOf`.
        const auto [found, added] = seen.emplace(key, m_rects.size());
        if (added) {
            m_rects.push_back(frame.rect);
        }
        m_pictureOf.push_back(found->second);
    }
}

Atlas AsepriteSheet::atlas() const {
    const TextureBuffer sheet(m_picture, true); // bottom row first, as textures take them
    // The rectangles were checked against the size the sheet declares, so the cuts below stay
    // within the picture only if its real size is the same.
    if (static_cast<int>(sheet.width()) != m_pictureSize.x ||
        static_cast<int>(sheet.height()) != m_pictureSize.y) {
        fail(m_file, m_picture.string() + " is " + std::to_string(sheet.width()) + " x " +
                         std::to_string(sheet.height()) + " pixels, the sheet says " +
                         std::to_string(m_pictureSize.x) + " x " + std::to_string(m_pictureSize.y));
    }
    std::vector<std::pair<std::string, TextureBuffer>> pictures;
    pictures.reserve(m_rects.size());
    for (std::size_t i = 0; i < m_rects.size(); ++i) {
        const Rectangle& rect = m_rects[i];
        // The sheet counts rows from the top; the buffer holds the bottom row first.
        const std::int32_t bottom = m_pictureSize.y - rect.y - rect.height;
        // In a picture 64 high, a rectangle at y 0 with height 16 starts at row 64 - 0 - 16 = 48
        // of the buffer. The casts lose nothing, because `inside` has ruled out negative values.
        // The index serves as a name, which keeps names distinct even where frames share theirs.
        pictures.emplace_back(std::to_string(i), sheet.cut(static_cast<unsigned int>(rect.x),
                                                           static_cast<unsigned int>(bottom),
                                                           static_cast<unsigned int>(rect.width),
                                                           static_cast<unsigned int>(rect.height)));
    }
    return Atlas(pictures);
}

// Both `from` and `to` are included and must be frame numbers of this sheet, as is checked for
// tags when they are read. A `from` above `to` leaves no frames, and `Animation` throws for that.
Animation AsepriteSheet::animation(std::uint32_t from, std::uint32_t to,
                                   Animation::Direction direction, std::uint32_t plays,
                                   const Atlas& atlas) const {
    std::vector<Animation::Frame> frames;
    for (std::uint32_t i = from; i <= to; ++i) {
        const Frame& frame = m_frames[i];
        // From the whole frame's lower left corner, as the atlas counts.
        const glm::vec2 offset(
            static_cast<float>(frame.trimmed.x),
            static_cast<float>(frame.size.y - frame.trimmed.y - frame.trimmed.height));
        // In a whole frame 32 high, a part trimmed to y 4 and height 20 gets a vertical offset of
        // 32 - 4 - 20 = 8. Frames that share a picture still keep their own duration, offset and
        // size.
        frames.push_back(
            {atlas.rect(m_pictureOf[i]), frame.duration, offset, glm::vec2(frame.size)});
    }
    return Animation(std::move(frames), direction, plays);
}

// Where several tags have the same name, the first in the file is used.
Animation AsepriteSheet::animation(const std::string& name, const Atlas& atlas) const {
    const auto found = std::find_if(m_tags.begin(), m_tags.end(),
                                    [&](const Tag& tag) { return tag.name == name; });
    if (found == m_tags.end()) {
        // This is a std::logic_error by descent, so a handler for the std::runtime_error of a bad
        // sheet does not catch it.
        throw std::out_of_range(m_file.string() + ": no tag \"" + name + "\"");
    }
    return animation(found->from, found->to, found->direction, found->plays, atlas);
}

// Plays the whole sheet forward for ever, whatever its tags say.
Animation AsepriteSheet::animation(const Atlas& atlas) const {
    return animation(0, static_cast<std::uint32_t>(m_frames.size() - 1),
                     Animation::Direction::Forward, 0, atlas);
}

} // namespace kelo
