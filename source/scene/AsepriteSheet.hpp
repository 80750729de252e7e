#pragma once

#include <kelo/scene/Animation.hpp>
#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelo {

/// A sprite sheet as Aseprite exports it: the JSON, with its frames as an array or as a hash, and
/// the picture it names. Reading it needs no OpenGL context; `atlas` packs its frames into an
/// atlas and `animation` plays a tag of it.
class AsepriteSheet {
public:
    /// A rectangle in pixels, from the top left corner, y down, as the file counts them.
    struct Rectangle {
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::int32_t width = 0;
        std::int32_t height = 0;
        bool operator==(const Rectangle&) const = default;
    };

    /// One frame: where it lies in the sheet's picture, how long it shows, and, for a sheet
    /// trimmed of transparent margins, where the trimmed rectangle lies in the whole frame.
    struct Frame {
        std::string name;
        Rectangle rect;
        std::uint32_t duration = 100;
        /// The trimmed rectangle within the whole frame (`spriteSourceSize`).
        Rectangle trimmed;
        /// The whole frame's size (`sourceSize`).
        glm::ivec2 size{0};
    };

    /// A named run of frames, `from` to `to` included, played in `direction`, `plays` times (0:
    /// for ever).
    struct Tag {
        std::string name;
        std::uint32_t from = 0;
        std::uint32_t to = 0;
        Animation::Direction direction = Animation::Direction::Forward;
        std::uint32_t plays = 0;
    };

    /// A named rectangle of the sprite (a hit box, a nine-patch), keyed from a frame on.
    struct Slice {
        struct Key {
            std::uint32_t frame = 0;
            Rectangle bounds;
            std::optional<Rectangle> center;
            std::optional<glm::ivec2> pivot;
        };
        std::string name;
        std::vector<Key> keys;
    };

    /// Reads the sheet's JSON; the picture is read by `atlas`. Throws std::runtime_error starting
    /// with the file for a file that cannot be read, bad JSON (with its line and column), a
    /// field of the wrong type, a frame outside the picture's size, a frame of no duration, a
    /// tag past the last frame or of an unknown direction, and a slice key past the last frame.
    explicit AsepriteSheet(const std::filesystem::path& file);
    /// The same from the JSON's text; `file` names it in messages and the picture is found
    /// beside it.
    AsepriteSheet(std::string_view json, const std::filesystem::path& file);

    /// Decodes the picture and packs each distinct frame rectangle into an atlas: after
    /// `Window::open`. Throws as the decoder does, and std::runtime_error when the picture's
    /// size is not the one the sheet gives.
    Atlas atlas() const;
    /// The tag `name` as an animation of `atlas`'s rectangles, made by `atlas()`; throws
    /// std::out_of_range naming an unknown tag.
    Animation animation(const std::string& name, const Atlas& atlas) const;
    /// All the frames in their order, for ever forward: a sheet without tags.
    Animation animation(const Atlas& atlas) const;

    const std::vector<Frame>& frames() const { return m_frames; }
    const std::vector<Tag>& tags() const { return m_tags; }
    const std::vector<Slice>& slices() const { return m_slices; }
    /// The picture, as the sheet names it, resolved against the sheet's folder.
    const std::filesystem::path& picture() const { return m_picture; }
    /// The picture's size, as the sheet gives it.
    glm::ivec2 pictureSize() const { return m_pictureSize; }

private:
    Animation animation(std::uint32_t from, std::uint32_t to, Animation::Direction direction,
                        std::uint32_t plays, const Atlas& atlas) const;

    std::filesystem::path m_file;
    std::filesystem::path m_picture;
    glm::ivec2 m_pictureSize{0};
    std::vector<Frame> m_frames;
    std::vector<Tag> m_tags;
    std::vector<Slice> m_slices;
    // The atlas picture of each frame: frames that share a rectangle share one picture.
    std::vector<std::size_t> m_pictureOf;
    std::vector<Rectangle> m_rects;
};

} // namespace kelo
