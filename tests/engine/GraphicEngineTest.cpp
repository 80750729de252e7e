#include <kelo/engine/GraphicEngine.hpp>

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/scene/Image.hpp>

#include "RecordingGroup.hpp"
#include "support/CaseName.hpp"
#include "support/Child.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"
#ifndef __EMSCRIPTEN__
#include "support/XClient.hpp"
#endif

#include <algorithm>
#include <array>
#include <glm/glm.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>

namespace kelo {
namespace {

using test::plain;
using test::Rgba;

const glm::dvec3 sky(135 / 255.0, 170 / 255.0, 1.0);

/// What the window shows after a step.
glm::dvec3 shown(int x, int y) {
    const Rgba bytes = test::pixel(x, y);
    return glm::dvec3(bytes[0], bytes[1], bytes[2]) / 255.0;
}

/// The standard "over": `colour` with its alpha laid onto `below`.
glm::dvec3 over(const Rgba& colour, const glm::dvec3& below) {
    const double alpha = colour[3] / 255.0;
    return alpha * glm::dvec3(colour[0], colour[1], colour[2]) / 255.0 + (1.0 - alpha) * below;
}

testing::AssertionResult near(const glm::dvec3& actual, const glm::dvec3& expected) {
    for (int channel = 0; channel < 3; ++channel) {
        if (std::abs(actual[channel] - expected[channel]) > 2.0 / 255.0) {
            return testing::AssertionFailure()
                   << "shown (" << 255 * actual.r << ", " << 255 * actual.g << ", "
                   << 255 * actual.b << "), expected (" << 255 * expected.r << ", "
                   << 255 * expected.g << ", " << 255 * expected.b << ")";
        }
    }
    return testing::AssertionSuccess();
}

class GraphicEngineTest : public test::GlTest {
protected:
    // Black is never expected: a step that draws nothing cannot pass for one that drew.
    void SetUp() override {
        FrameBuffer::BindDefaultFrameBuffer();
        constexpr GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, black);
    }

    void TearDown() override {
        test::window().cancelClose();
        FrameBuffer::BindDefaultFrameBuffer();
        glViewport(0, 0, 360, 360);
        test::GlTest::TearDown();
    }

    /// An image of `colour` covering `size` from `position`.
    Image& image(const Rgba& colour, glm::vec2 position, glm::vec2 size) {
        auto& made = m_images.emplace_back(std::make_unique<Image>(plain(colour)));
        made->setPosition(position);
        made->setSize(size);
        return *made;
    }

    std::vector<test::DrawCall> m_log;
    std::vector<std::unique_ptr<Image>> m_images;
};

TEST_F(GraphicEngineTest, ConstructionSetsTheWindowsViewportAndClearColour) {
    glViewport(0, 0, 10, 10);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);

    const GraphicEngine engine(test::window());

    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 360, 360}));
    std::array<GLfloat, 4> clear{};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear.data());
    EXPECT_EQ(clear, (std::array<GLfloat, 4>{135.0f / 255.0f, 170.0f / 255.0f, 1.0f, 1.0f}));
}

// Layer 2 holds no group and is skipped: layer 3 sees only layer 1's texture.
TEST_F(GraphicEngineTest, DrawsTheLayersInKeyOrderEachSeeingTheTexturesBeforeIt) {
    const Renderer renderer(360.0f, 360.0f);
    const test::RecordingGroup first(m_log, 1), second(m_log, 2), third(m_log, 3);
    GraphicEngine engine(test::window());
    engine.push(3, renderer);
    engine.push(2, renderer);
    engine.push(1, renderer);
    engine.push(3, 0, third);
    engine.push(1, 4, second);
    engine.push(1, 0, first);

    engine.step();
    engine.step();

    ASSERT_EQ(m_log.size(), 6u);
    for (std::size_t step = 0; step < 2; ++step) {
        const test::DrawCall* const calls = &m_log[3 * step];
        EXPECT_EQ(calls[0].group, 1);
        EXPECT_EQ(calls[1].group, 2);
        EXPECT_EQ(calls[2].group, 3);
        EXPECT_EQ(calls[0].textures, std::vector<GLuint>{});
        EXPECT_EQ(calls[1].target, calls[0].target);
        EXPECT_NE(calls[2].target, calls[0].target);
        EXPECT_EQ(calls[2].textures, std::vector<GLuint>{calls[0].target});
    }
}

TEST_F(GraphicEngineTest, AReplacedLayerNoLongerDrawsItsGroups) {
    const Renderer renderer(360.0f, 360.0f);
    const test::RecordingGroup group(m_log, 1);
    GraphicEngine engine(test::window());
    engine.push(0, renderer);
    engine.push(0, 0, group);
    engine.push(0, renderer);

    engine.step();

    EXPECT_TRUE(m_log.empty());
    EXPECT_TRUE(engine.get(0).has_value());
    EXPECT_FALSE(engine.get(0, 0).has_value());
}

TEST_F(GraphicEngineTest, ForAClosedWindowDoesNothing) {
    const Renderer renderer(360.0f, 360.0f);
    const test::RecordingGroup group(m_log, 1);
    GraphicEngine engine(test::window());
    engine.push(0, renderer);
    engine.push(0, 0, group);
    const FrameBuffer elsewhere(4, 4);
    test::window().close();

    engine.step();

    EXPECT_TRUE(m_log.empty());
    EXPECT_EQ(test::binding(GL_FRAMEBUFFER_BINDING), elsewhere.identifier());
}

TEST_F(GraphicEngineTest, LaysTheLayersOverTheClearColourInKeyOrder) {
    const Rgba red{255, 0, 0, 128}, blue{0, 0, 255, 128};
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup low, high;
    low.add(image(red, {0.0f, 0.0f}, {200.0f, 200.0f}));
    high.add(image(blue, {100.0f, 100.0f}, {200.0f, 200.0f}));
    GraphicEngine engine(test::window());
    engine.push(7, renderer);
    engine.push(2, renderer);
    engine.push(7, 0, high);
    engine.push(2, 0, low);

    engine.step();
    engine.step(); // nothing of the first step may add up

    EXPECT_TRUE(near(shown(50, 50), over(red, sky)));
    EXPECT_TRUE(near(shown(150, 150), over(blue, over(red, sky))));
    EXPECT_TRUE(near(shown(250, 250), over(blue, sky)));
    EXPECT_TRUE(near(shown(330, 20), sky));
}

// A program's own OpenGL calls between steps change nothing: each pass sets what it draws with.
TEST_F(GraphicEngineTest, EachPassSetsItsOwnTargetViewportClearAndBlending) {
    const Rgba red{255, 0, 0, 128};
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup group;
    group.add(image(red, {0.0f, 0.0f}, {200.0f, 200.0f}));
    GraphicEngine engine(test::window());
    engine.push(0, renderer);
    engine.push(0, 0, group);
    const FrameBuffer elsewhere(4, 4);
    glViewport(0, 0, 10, 10);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDisable(GL_BLEND);

    engine.step();

    EXPECT_TRUE(near(shown(50, 50), over(red, sky)));
    EXPECT_TRUE(near(shown(300, 300), sky));
    EXPECT_EQ(test::binding(GL_FRAMEBUFFER_BINDING), 0u);
    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 360, 360}));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

// The layer's quarter on the upper right must reach the window's upper right.
TEST_F(GraphicEngineTest, DrawsALayerOfHalfTheWindowsSizeWholeOverTheWindow) {
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const Renderer half(180.0f, 180.0f);
    ImageGroup group;
    group.add(image(red, {0.0f, 0.0f}, {90.0f, 90.0f}));
    group.add(image(blue, {90.0f, 90.0f}, {90.0f, 90.0f}));
    GraphicEngine engine(test::window());
    engine.push(0, half);
    engine.push(0, 0, group);

    engine.step();

    EXPECT_TRUE(near(shown(90, 90), over(red, sky)));
    EXPECT_TRUE(near(shown(270, 270), over(blue, sky)));
    EXPECT_TRUE(near(shown(270, 90), sky));
    EXPECT_TRUE(near(shown(90, 270), sky));
}

/// How the layers of one picture are made: the old way (nothing) or with options.
struct PathCase {
    const char* name;
    std::optional<LayerOptions> low, high, half;
    std::size_t framebuffers; ///< made for the three layers
};

class GraphicEnginePaths : public GraphicEngineTest, public testing::WithParamInterface<PathCase> {
protected:
    /// The window after two steps of three layers: two of the window's size, one of half of it,
    /// opaque and translucent images over one another, made as `row` says. Counts in
    /// `framebuffers` the framebuffers made for them.
    std::vector<Rgba> picture(const PathCase& row, std::size_t& framebuffers) {
        const Renderer full(360.0f, 360.0f);
        const Renderer half(180.0f, 180.0f);
        ImageGroup low, high, small;
        low.add(image({255, 0, 0, 255}, {10.0f, 10.0f}, {200.0f, 150.0f}));
        low.add(image({0, 255, 0, 77}, {100.0f, 60.0f}, {200.0f, 200.0f}));
        high.add(image({0, 0, 255, 128}, {150.0f, 120.0f}, {200.0f, 200.0f}));
        high.add(image({255, 255, 0, 255}, {40.0f, 200.0f}, {60.0f, 60.0f}));
        small.add(image({255, 0, 255, 200}, {60.0f, 0.0f}, {70.0f, 100.0f}));
        const std::size_t before = test::liveNames()["framebuffer"].size();
        GraphicEngine engine(test::window());
        const auto push = [&](std::size_t key, const Renderer& renderer,
                              const std::optional<LayerOptions>& options) {
            if (options) {
                engine.push(key, renderer, *options);
            } else {
                engine.push(key, renderer);
            }
        };
        push(2, full, row.low);
        push(5, half, row.half);
        push(7, full, row.high);
        engine.push(2, 0, low);
        engine.push(5, 0, small);
        engine.push(7, 0, high);
        engine.step();
        engine.step();
        framebuffers = test::liveNames()["framebuffer"].size() - before;
        return test::pixels(360, 360);
    }
};

// Layer 5 draws off-screen whatever its options, since its size is not the window's.
TEST_P(GraphicEnginePaths, EveryPathDrawsThePictureOfLayersDrawnOffScreen) {
    std::size_t framebuffers = 0;
    const std::vector<Rgba> expected = picture({"old", {}, {}, {}, 3}, framebuffers);
    const std::vector<Rgba> drawn = picture(GetParam(), framebuffers);

    int largest = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            largest = std::max(largest, std::abs(drawn[i][channel] - expected[i][channel]));
        }
    }
    EXPECT_LE(largest, 1);
    EXPECT_EQ(framebuffers, GetParam().framebuffers);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, GraphicEnginePaths,
    testing::Values(PathCase{"straight", LayerOptions{}, LayerOptions{}, LayerOptions{}, 1},
                    PathCase{"offScreen", LayerOptions{.direct = false},
                             LayerOptions{.direct = false}, LayerOptions{.direct = false}, 3},
                    PathCase{"depthStencil",
                             LayerOptions{.depthStencil = true},
                             LayerOptions{.depthStencil = true, .direct = false},
                             {},
                             2},
                    PathCase{"straightBelowOld", LayerOptions{}, {}, {}, 2},
                    PathCase{"straightAboveOld", {}, LayerOptions{}, LayerOptions{}, 2}),
    test::caseName<PathCase>);

TEST_F(GraphicEngineTest, AGroupForAMissingLayerIsRefusedAndMakesNoLayer) {
    const test::RecordingGroup group(m_log, 1);
    GraphicEngine engine(test::window());

    try {
        engine.push(9, 0, group);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "no layer under key 9");
    }
    EXPECT_FALSE(engine.get(9).has_value());
    EXPECT_FALSE(engine.get(9, 0).has_value());
    engine.remove(9);
    engine.remove(9, 0);
    engine.step();
    EXPECT_TRUE(m_log.empty());
}

TEST_F(GraphicEngineTest, RefusesALayerBeyondTheThirtySecond) {
    const Renderer renderer(4.0f, 4.0f);
    GraphicEngine engine(test::window());
    for (std::size_t key = 0; key < 32; ++key) {
        engine.push(key, renderer);
    }

    EXPECT_THROW(engine.push(32, renderer), std::length_error);
    EXPECT_FALSE(engine.get(32).has_value());
    engine.push(31, renderer); // replacing one is still fine
    engine.remove(0);
    engine.push(32, renderer);
    EXPECT_TRUE(engine.get(32).has_value());
}

// In a page, a resize within main ends the runtime: emscripten's window calls back as a frame
// loop's callback, and with none running it takes the program for done.
#ifndef __EMSCRIPTEN__
/// The test window resized through X, as a user resizes it, and back to 360 × 360 after.
class GraphicEngineResizeTest : public GraphicEngineTest {
protected:
    void resize(int width, int height) {
        // Headless, the window resizes itself; with a display, X resizes it as a user would.
        if (test::window().headless()) {
            test::window().resize(static_cast<unsigned short>(width),
                                  static_cast<unsigned short>(height));
        } else {
            const auto id = m_x.findWindow(getpid(), "kelo tests");
            ASSERT_TRUE(id);
            m_x.resizeWindow(*id, static_cast<unsigned int>(width),
                             static_cast<unsigned int>(height));
        }
        ASSERT_TRUE(test::eventually(std::chrono::seconds(2), [&] {
            test::window().pollEvents();
            return test::window().framebufferSize() == glm::ivec2(width, height);
        }));
        constexpr GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, black);
    }

    void TearDown() override {
        resize(360, 360);
        GraphicEngineTest::TearDown();
    }

    test::XClient m_x;
};

TEST_F(GraphicEngineResizeTest, AFixedSizeLayerIsStretchedOverTheWholeResizedWindow) {
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup group;
    group.add(image({255, 0, 0, 255}, {0.0f, 0.0f}, {360.0f, 360.0f}));
    // Lower, so drawn over the red: the lower left quarter of the world shows blue.
    group.add(image({0, 0, 255, 255}, {0.0f, -180.0f}, {180.0f, 360.0f}));
    GraphicEngine engine(test::window());
    engine.push(0, renderer);
    engine.push(0, 0, group);
    resize(480, 300);

    // The window is read back after the swap: at a new size, llvmpipe keeps the back buffer
    // from the second swap on.
    engine.step();
    engine.step();

    EXPECT_EQ(test::viewport(), (std::array<GLint, 4>{0, 0, 480, 300}));
    // The lower left quarter of the world is the lower left quarter of the window.
    const glm::dvec3 red(1.0, 0.0, 0.0);
    const glm::dvec3 blue(0.0, 0.0, 1.0);
    EXPECT_TRUE(near(shown(2, 2), blue));
    EXPECT_TRUE(near(shown(237, 147), blue));
    EXPECT_TRUE(near(shown(243, 153), red));
    EXPECT_TRUE(near(shown(243, 2), red));
    EXPECT_TRUE(near(shown(479, 299), red));
}

// The sky by default, so that a program that sets nothing looks as it did.
TEST_F(GraphicEngineResizeTest, TheLayersLieOverTheClearColourSetWhicheverTheWindowsSize) {
    const Rgba red{255, 0, 0, 128};
    const glm::dvec3 green(0.0, 1.0, 0.0);
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup group;
    group.add(image(red, {0.0f, 0.0f}, {180.0f, 360.0f}));
    GraphicEngine engine(test::window());
    engine.push(0, renderer);
    engine.push(0, 0, group);
    // Two steps before each read: the test before resized the window back (see below).
    engine.step();
    engine.step();
    EXPECT_TRUE(near(shown(300, 20), sky));

    engine.setClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    engine.step();
    engine.step();
    EXPECT_TRUE(near(shown(300, 20), green));
    EXPECT_TRUE(near(shown(20, 20), over(red, green)));

    resize(480, 300);
    engine.step();
    engine.step();
    EXPECT_TRUE(near(shown(470, 290), green));
    EXPECT_TRUE(near(shown(20, 20), over(red, green)));
}

TEST_F(GraphicEngineResizeTest, AFollowingLayerKeepsItsCentreAndItsScale) {
    const Renderer renderer(test::window());
    ImageGroup group;
    group.add(image({255, 0, 0, 255}, {164.0f, 164.0f}, {32.0f, 32.0f}));
    GraphicEngine engine(test::window());
    engine.push(0, renderer);
    engine.push(0, 0, group);
    engine.step();
    resize(480, 420);

    engine.step();
    engine.step();

    EXPECT_EQ(renderer.view().dimension(), glm::vec2(480.0f, 420.0f));
    EXPECT_EQ(renderer.view().position(), glm::vec2(-60.0f, -30.0f));
    // The image, 32 pixels wide still, about the window's centre (240, 210).
    const glm::dvec3 red(1.0, 0.0, 0.0);
    for (const auto& [x, y] : {std::pair{225, 195}, {254, 224}, {240, 210}}) {
        EXPECT_TRUE(near(shown(x, y), red)) << x << ", " << y;
    }
    for (const auto& [x, y] : {std::pair{221, 210}, {258, 210}, {240, 191}, {240, 228}}) {
        EXPECT_TRUE(near(shown(x, y), sky)) << x << ", " << y;
    }
}
#endif

} // namespace
} // namespace kelo
