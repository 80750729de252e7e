/*
 * Finds the frame for a time by arithmetic and a binary search, with no state that advances. The
 * constructor checks the frames, lays one play out as a list of frame indices and sums up when
 * each step ends; `frameAt` folds a time into one play and looks it up among those ends. A finite
 * ping-pong holds its first frame once more after the last play, which both `duration` and
 * `frameAt` allow for.
 */
#include <kelo/scene/Animation.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace kelo {

namespace {

std::vector<std::uint32_t> playOrder(std::size_t count, Animation::Direction direction) {
    std::vector<std::uint32_t> forward(count);
    for (std::size_t i = 0; i < count; ++i) {
        forward[i] = static_cast<std::uint32_t>(i);
    }
    std::vector<std::uint32_t> order = forward;
    if (direction == Animation::Direction::Reverse ||
        direction == Animation::Direction::PingPongReverse) {
        std::reverse(order.begin(), order.end());
    }
    // Frames 0 1 2 3 become 0 1 2 3 2 1, while one or two frames gain nothing. The count must be
    // at least 1, or `count - 1` wraps; the constructor turns an empty list away first.
    if (direction == Animation::Direction::PingPong ||
        direction == Animation::Direction::PingPongReverse) {
        // Back again, both ends left out: they show once per round.
        for (std::size_t i = count - 1; i-- > 1;) {
            order.push_back(order[i]);
        }
    }
    return order;
}

bool pingPong(Animation::Direction direction) {
    return direction == Animation::Direction::PingPong ||
           direction == Animation::Direction::PingPongReverse;
}

} // namespace

Animation::Animation(std::vector<Frame> frames, Direction direction, std::uint32_t plays)
    : m_frames(std::move(frames)), m_direction(direction), m_plays(plays) {
    if (m_frames.empty()) {
        throw std::invalid_argument("an animation needs a frame");
    }
    for (std::size_t i = 0; i < m_frames.size(); ++i) {
        // Without zero durations the ends rise strictly and the period is above 0, as the fmod in
        // `frameAt` needs.
        if (m_frames[i].duration == 0) {
            throw std::invalid_argument("animation frame " + std::to_string(i) + " lasts 0 ms");
        }
    }
    m_order = playOrder(m_frames.size(), direction);
    std::uint64_t end = 0;
    for (const std::uint32_t frame : m_order) {
        end += m_frames[frame].duration;
        m_ends.push_back(end);
    }
}

double Animation::duration() const {
    if (m_plays == 0) {
        return 0.0;
    }
    // Frames of 100, 200 and 300 ms in a ping-pong have a period of 800; two plays last 1600, plus
    // 100 for the closing frame.
    const double closing = pingPong(m_direction) ? m_frames[m_order.front()].duration : 0.0;
    return period() * m_plays + closing;
}

std::size_t Animation::step(double milliseconds) const {
    // The first step whose end is not before the time: a frame shows to the end of its time.
    return static_cast<std::size_t>(std::lower_bound(m_ends.begin(), m_ends.end(), milliseconds,
                                                     [](std::uint64_t end, double time) {
                                                         return static_cast<double>(end) < time;
                                                     }) -
                                    m_ends.begin());
}

std::size_t Animation::frameAt(double milliseconds) const {
    if (!(milliseconds > 0.0)) { // NaN too: the start
        return m_order.front();
    }
    const double period = this->period();
    // Strictly greater, so the exact end of the last play still falls through to the lookup below.
    if (m_plays != 0 && milliseconds > period * m_plays) {
        return pingPong(m_direction) ? m_order.front() : m_order.back();
    }
    double within = std::fmod(milliseconds, period);
    if (within == 0.0) {
        // With a period of 800, time 1600 leaves 0, which would otherwise show the first step
        // again.
        within = period; // the very end of a play still shows its last step
    }
    return m_order[std::min(step(within), m_order.size() - 1)];
}

bool Animation::finished(double milliseconds) const {
    return m_plays != 0 && milliseconds > duration();
}

} // namespace kelo
