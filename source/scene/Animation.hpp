#pragma once

#include <kelo/texture/Atlas.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelo {

/// Atlas rectangles shown one after another, each for its own time: a walk cycle, rippling water.
/// Which frame shows at a time is computed from that time alone, never stepped frame by frame.
class Animation {
public:
    /// The order the frames play in. A ping-pong plays them forward, then back without repeating
    /// either end; its reverse form starts from the last frame.
    enum class Direction : std::uint8_t { Forward, Reverse, PingPong, PingPongReverse };

    /// One picture of the animation.
    struct Frame {
        Atlas::Rect rect;
        /// How long it shows, in milliseconds.
        std::uint32_t duration = 100;
        /// Where `rect` lies in the untrimmed frame, from its lower left corner, in texels: what a
        /// sheet trimmed of transparent margins cut away on the left and below.
        glm::vec2 offset{0.0f};
        /// The untrimmed frame's size, in texels; 0 for a frame that `rect` and `offset` fill,
        /// which an untrimmed sheet's is.
        glm::vec2 size{0.0f};
        bool operator==(const Frame&) const = default;
    };

    /// Plays `frames` in `direction`, `plays` times over, or for ever when `plays` is 0. Throws
    /// std::invalid_argument for no frame, or a frame of no duration, naming it.
    explicit Animation(std::vector<Frame> frames, Direction direction = Direction::Forward,
                       std::uint32_t plays = 0);

    /// The index in `frames()` of the frame shown `milliseconds` after the start: a frame still
    /// shows at the very end of its duration and the next one just after it. Before the start
    /// the first frame of the order shows; after a finite animation's end, its last. O(log
    /// frames).
    std::size_t frameAt(double milliseconds) const;
    /// Whether a finite animation has shown its last frame to its end by `milliseconds`.
    bool finished(double milliseconds) const;

    /// Milliseconds of one play: once through the order, and back for a ping-pong.
    double period() const { return m_ends.empty() ? 0.0 : static_cast<double>(m_ends.back()); }
    /// Milliseconds of the whole animation; 0 for one that plays for ever.
    double duration() const;

    const std::vector<Frame>& frames() const { return m_frames; }
    Direction direction() const { return m_direction; }
    /// How many times it plays; 0 for ever.
    std::uint32_t plays() const { return m_plays; }
    /// The frame indices in the order they play, one play's worth. A finite ping-pong shows the
    /// first of them once more after its last play, so that it ends where it began.
    const std::vector<std::uint32_t>& order() const { return m_order; }

private:
    std::size_t step(double milliseconds) const;

    std::vector<Frame> m_frames;
    Direction m_direction;
    std::uint32_t m_plays;
    std::vector<std::uint32_t> m_order;
    std::vector<std::uint64_t> m_ends; // when each step of one play ends
};

} // namespace kelo
