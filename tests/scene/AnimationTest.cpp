/*
 * Checks which frame an Animation shows at a given time, and when it ends, for each direction and
 * for looping and finite play counts. The parameterised test walks a table of times around the
 * frame boundaries, all on the same three frames. The separate tests cover very short ping-pong
 * orders, huge and non-finite times, and the input the constructor refuses. Throughout, a frame
 * still owns the instant at which it ends, and the next one starts just after.
 */
#include <kelo/scene/Animation.hpp>

#include "support/CaseName.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

// For tests where only the timing matters; a duration of 0 is useful solely to provoke the
// constructor's refusal.
Animation::Frame frame(std::uint32_t duration) {
    return {.rect = {}, .duration = duration, .offset = {}};
}

// Three frames of unequal lengths, so that a wrong boundary shows in every direction.
std::vector<Animation::Frame> threeFrames() {
    // Played forward the frames end at 100, 150 and 350 ms; in reverse at 200, 250 and 350 ms.
    return {{.rect = {0, 0, 8, 8}, .duration = 100, .offset = {}},
            {.rect = {8, 0, 8, 8}, .duration = 50, .offset = {}},
            {.rect = {16, 0, 8, 8}, .duration = 200, .offset = {}}};
}

struct TimelineCase {
    std::string name;
    Animation::Direction direction;
    // 0 loops for ever; otherwise the number of times the whole order is played.
    std::uint32_t plays;
    std::vector<std::pair<double, std::size_t>> shown; // time in ms, frame shown then
    double end; // when a finite animation finishes; 0 for ever
};

class AnimationTimeline : public testing::TestWithParam<TimelineCase> {};

TEST_P(AnimationTimeline, ShowsEachFrameToTheEndOfItsTimeAndTheNextJustAfter) {
    const TimelineCase& c = GetParam();
    const Animation animation(threeFrames(), c.direction, c.plays);
    for (const auto& [time, frame] : c.shown) {
        EXPECT_EQ(animation.frameAt(time), frame) << "at " << time << " ms";
    }
    // A looping animation reports a duration of 0, the same value the table uses for "no end".
    EXPECT_DOUBLE_EQ(animation.duration(), c.end);
    if (c.end > 0.0) {
        EXPECT_FALSE(animation.finished(c.end));
        // nextafter gives the smallest double above the end, so the animation must count as
        // finished at the first representable moment past it, yet not at the end itself.
        EXPECT_TRUE(animation.finished(std::nextafter(c.end, 1e9)));
    } else {
        EXPECT_FALSE(animation.finished(1e12));
    }
}

using D = Animation::Direction;
constexpr double e = 0.001; // just before or after a boundary

// PingPong plays frames 0, 1, 2, 1 in a period of 100 + 50 + 200 + 50 = 400 ms, so 400 + e is
// frame 0 again and 500 + e frame 1. PingPongReverse plays 2, 1, 0, 1, also 400 ms. In the forward
// loop, 3625 ms is ten periods of 350 and 125 more, which falls in frame 1. Finite cases also ask
// for times past the end, where the last frame shown must stay.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationTimeline,
    testing::Values(
        TimelineCase{"ForwardLooping",
                     D::Forward,
                     0,
                     {{-5.0, 0},
                      {0.0, 0},
                      {100.0, 0},
                      {100.0 + e, 1},
                      {150.0 - e, 1},
                      {150.0, 1},
                      {150.0 + e, 2},
                      {350.0, 2},
                      {350.0 + e, 0},
                      {450.0, 0},
                      {450.0 + e, 1},
                      {700.0, 2},
                      {700.0 + e, 0},
                      {3500.0 + 125.0, 1}},
                     0.0},
        TimelineCase{"ForwardOnce",
                     D::Forward,
                     1,
                     {{100.0, 0}, {100.0 + e, 1}, {350.0, 2}, {350.0 + e, 2}, {1e6, 2}},
                     350.0},
        TimelineCase{"ForwardTwice",
                     D::Forward,
                     2,
                     {{350.0 + e, 0}, {600.0 + e, 2}, {700.0, 2}, {700.0 + e, 2}},
                     700.0},
        TimelineCase{"ReverseLooping",
                     D::Reverse,
                     0,
                     {{0.0, 2},
                      {200.0, 2},
                      {200.0 + e, 1},
                      {250.0, 1},
                      {250.0 + e, 0},
                      {350.0, 0},
                      {350.0 + e, 2}},
                     0.0},
        TimelineCase{"ReverseOnce", D::Reverse, 1, {{350.0, 0}, {350.0 + e, 0}, {5e3, 0}}, 350.0},
        TimelineCase{"PingPongLooping",
                     D::PingPong,
                     0,
                     {{100.0, 0},
                      {100.0 + e, 1},
                      {150.0 + e, 2},
                      {350.0, 2},
                      {350.0 + e, 1},
                      {400.0, 1},
                      {400.0 + e, 0},
                      {500.0, 0},
                      {500.0 + e, 1}},
                     0.0},
        // Once forward and back, then the first frame once more: it ends where it began.
        TimelineCase{"PingPongOnce",
                     D::PingPong,
                     1,
                     {{350.0 + e, 1}, {400.0, 1}, {400.0 + e, 0}, {500.0, 0}, {500.0 + e, 0}},
                     500.0},
        TimelineCase{"PingPongReverseLooping",
                     D::PingPongReverse,
                     0,
                     {{200.0, 2},
                      {200.0 + e, 1},
                      {250.0 + e, 0},
                      {350.0, 0},
                      {350.0 + e, 1},
                      {400.0, 1},
                      {400.0 + e, 2}},
                     0.0}),
    test::caseName<TimelineCase>);

// The way back leaves out both end frames, since they would otherwise show twice in a row at the
// turns. With one or two frames nothing remains between the ends, so the order is the same as
// forward.
TEST(Animation, PingPongOfOneOrTwoFramesRepeatsNoEnd) {
    const Animation one({frame(30)}, Animation::Direction::PingPong);
    EXPECT_EQ(one.order(), (std::vector<std::uint32_t>{0}));
    EXPECT_DOUBLE_EQ(one.period(), 30.0);
    const Animation two({frame(30), frame(20)}, Animation::Direction::PingPong);
    EXPECT_EQ(two.order(), (std::vector<std::uint32_t>{0, 1}));
    // The period is 30 + 20 = 50 ms, so just after it the loop is back at its first frame.
    EXPECT_EQ(two.frameAt(50.0 + e), 0U);
}

TEST(Animation, FarTimesAndNonNumbersStayInTheAnimation) {
    const Animation looping(threeFrames());
    // 10 days in, 864,000,000 ms: whole 350 ms periods and 150, the end of the second frame.
    EXPECT_EQ(looping.frameAt(864'000'000.0), 1U);
    EXPECT_EQ(looping.frameAt(864'000'000.0 + e), 2U);
    EXPECT_EQ(looping.frameAt(864'000'000.0 + 200.0 + e), 0U);
    EXPECT_EQ(looping.frameAt(std::numeric_limits<double>::quiet_NaN()), 0U);
    // Infinity has no position within a period, so only a valid index is required here, not a
    // particular frame. The finite animation below has a definite answer: its last frame.
    EXPECT_LT(looping.frameAt(std::numeric_limits<double>::infinity()), 3U);
    const Animation once(threeFrames(), Animation::Direction::Forward, 1);
    EXPECT_EQ(once.frameAt(std::numeric_limits<double>::infinity()), 2U);
    EXPECT_TRUE(once.finished(std::numeric_limits<double>::infinity()));
}

TEST(Animation, RefusesNoFramesAndFramesOfNoTime) {
    EXPECT_THROW(Animation({}), std::invalid_argument);
    try {
        const Animation animation({frame(10), frame(0)});
        FAIL() << "a frame of 0 ms was taken";
    } catch (const std::invalid_argument& error) {
        // The index in the message counts from 0, so the second frame, the one with no duration,
        // is "frame 1".
        EXPECT_STREQ(error.what(), "animation frame 1 lasts 0 ms");
    }
}

} // namespace
} // namespace kelo
