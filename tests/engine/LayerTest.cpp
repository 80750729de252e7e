/*
 * Checks how a layer turns the groups pushed into it under integer keys into one texture. Most
 * tests push recording groups, which log each draw call with the target, viewport, textures and
 * camera it saw, and then compare that log with the texture the draw returned. The last test
 * pushes real images instead and reads pixels back from the framebuffer that the draw leaves
 * bound.
 */
#include <kelo/engine/Layer.hpp>

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/scene/Image.hpp>

#include "RecordingGroup.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <array>

namespace kelo {
namespace {

using test::pixel;
using test::plain;
using test::Rgba;
using TextureList = std::vector<std::reference_wrapper<const Texture>>;

class LayerTest : public test::GlTest {
protected:
    // A draw changes the bound framebuffer and the viewport, which are global GL state, so both
    // are put back before the base class tears down.
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        glViewport(0, 0, 360, 360);
        test::GlTest::TearDown();
    }

    // Declared ahead of the groups that are given it, so it is built before them and destroyed
    // after them.
    std::vector<test::DrawCall> m_log;
    const test::RecordingGroup m_first{m_log, 1};
    const test::RecordingGroup m_second{m_log, 2};
    const test::RecordingGroup m_third{m_log, 3};
};

struct SizeCase {
    float width, height;
    GLint pixelsWide, pixelsHigh;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SizeCase; without it a failing case is shown as raw bytes.
void PrintTo(const SizeCase& size, std::ostream* out) {
    *out << size.width << " x " << size.height;
}

class LayerSize : public LayerTest, public testing::WithParamInterface<SizeCase> {};

// Whatever the window's viewport, a group draws over the whole framebuffer.
TEST_P(LayerSize, FramebufferTakesTheRenderersSizeInWholePixelsAndIsDrawnWhole) {
    const SizeCase size = GetParam();
    const Renderer renderer(size.width, size.height);
    Layer layer(renderer);
    layer.push(0, m_first);
    glViewport(0, 0, 360, 360);

    const Texture& result = layer.draw(test::window(), {});

    EXPECT_EQ(result.width(), size.pixelsWide);
    EXPECT_EQ(result.height(), size.pixelsHigh);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].target, result.identifier());
    EXPECT_EQ(m_log[0].viewport, (std::array<GLint, 4>{0, 0, size.pixelsWide, size.pixelsHigh}));
}

// Fractions are cut, not rounded: 100.9 gives 100. The 720 x 90 case differs from the 360 x 360
// viewport in both directions, so a draw that kept that viewport would fail here.
INSTANTIATE_TEST_SUITE_P(Sizes, LayerSize,
                         testing::Values(SizeCase{360.0f, 360.0f, 360, 360},
                                         SizeCase{100.9f, 50.2f, 100, 50},
                                         SizeCase{720.0f, 90.0f, 720, 90}));

TEST_F(LayerTest, DrawsItsGroupsInKeyOrderIntoItsFramebufferWithTheTexturesBefore) {
    const Renderer renderer(360.0f, 360.0f);
    Layer layer(renderer);
    // Pushed out of order on purpose: keys 0, 2 and 5 hold groups 1, 2 and 3, so the log must read
    // 1, 2, 3.
    layer.push(5, m_third);
    layer.push(0, m_first);
    layer.push(2, m_second);
    const Texture before(0, GL_TEXTURE_2D);
    const TextureList textures = {before};

    const Texture& result = layer.draw(test::window(), textures);

    ASSERT_EQ(m_log.size(), 3u);
    for (std::size_t i = 0; i < m_log.size(); ++i) {
        EXPECT_EQ(m_log[i].group, static_cast<int>(i) + 1);
        EXPECT_EQ(m_log[i].target, result.identifier());
        // Compares addresses: each group must receive the caller's own list, not a copy.
        EXPECT_EQ(m_log[i].list, &textures);
        EXPECT_EQ(m_log[i].textures, std::vector<GLuint>{before.identifier()});
        EXPECT_EQ(m_log[i].camera, m_log[0].camera);
    }
}

TEST_F(LayerTest, KeepsOneGroupPerKey) {
    const Renderer renderer(8.0f, 8.0f);
    Layer layer(renderer);
    EXPECT_TRUE(layer.empty());
    EXPECT_FALSE(layer.get(1).has_value());

    layer.push(1, m_first);
    layer.push(1, m_second);
    EXPECT_FALSE(layer.empty());
    ASSERT_TRUE(layer.get(1).has_value());
    EXPECT_EQ(&layer.get(1)->get(), &m_second);
    layer.draw(test::window(), {});
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_EQ(m_log[0].group, 2);

    // Removing a key that holds nothing leaves the other entries alone.
    layer.remove(4);
    EXPECT_TRUE(layer.get(1).has_value());
    layer.remove(1);
    EXPECT_TRUE(layer.empty());
    EXPECT_FALSE(layer.get(1).has_value());
}

// What the previous draw left must not show through, and what is drawn keeps its coverage.
TEST_F(LayerTest, StartsEachDrawTransparentAndKeepsTheCoverageOfWhatIsDrawn) {
    const Renderer renderer(360.0f, 360.0f);
    Layer layer(renderer);
    Image opaque(plain({0, 255, 0, 255}));
    opaque.setPosition({0.0f, 0.0f});
    opaque.setSize({100.0f, 100.0f});
    Image half(plain({255, 0, 0, 128}));
    half.setPosition({200.0f, 200.0f});
    half.setSize({100.0f, 100.0f});
    ImageGroup first;
    first.add(opaque);
    ImageGroup second;
    second.add(half);

    layer.push(0, first);
    layer.draw(test::window(), {});
    EXPECT_EQ(pixel(50, 50), (Rgba{0, 255, 0, 255}));
    // Takes the opaque image's place under key 0, so any green left at (50, 50) could only come
    // from the previous draw.
    layer.push(0, second);
    layer.draw(test::window(), {});

    EXPECT_EQ(pixel(50, 50), (Rgba{0, 0, 0, 0}));
    // Red is scaled by its alpha, 255 × 128 / 255 = 128, while alpha stays 128; scaling alpha by
    // itself as well would give about 64.
    EXPECT_EQ(pixel(250, 250), (Rgba{128, 0, 0, 128}));
    EXPECT_EQ(pixel(150, 150), (Rgba{0, 0, 0, 0}));
}

} // namespace
} // namespace kelo
