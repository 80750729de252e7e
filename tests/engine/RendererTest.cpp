/*
 * Checks what a Renderer does to OpenGL's state and what it hands to the groups it renders. A
 * RecordingGroup stands in for real drawing and logs the camera and texture list it receives,
 * which the tests compare by address and by value. The clearing test reads pixels instead, and the
 * last one follows the view's numbers through changes of framebuffer size.
 */
#include <kelo/engine/Renderer.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/scene/View.hpp>

#include "RecordingGroup.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/MatrixNear.hpp"
#include "support/Pixels.hpp"

#include <glm/gtc/matrix_transform.hpp>

#include <array>

namespace kelo {
namespace {

using test::integer;
using test::pixel;
using test::Rgba;

class RendererTest : public test::GlTest {
protected:
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        // The clear colour belongs to the context, so a value set through setClearColor would
        // otherwise outlast its renderer.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        test::GlTest::TearDown();
    }
};

// Colour blends as usual; alpha adds up coverage, so a layer drawn into from transparent ends
// with the coverage of what was drawn in its alpha.
TEST_F(RendererTest, ConstructionEnablesBlendingThatKeepsCoverageInAlpha) {
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);

    const Renderer renderer(360.0f, 360.0f);

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
    EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
    // A factor of one keeps coverage: alpha 0.5 drawn over 0 gives 0.5, and again 0.5 + 0.5 × 0.5
    // = 0.75. With GL_SRC_ALPHA here the first draw would leave only 0.25.
    EXPECT_EQ(integer(GL_BLEND_SRC_ALPHA), GL_ONE);
    EXPECT_EQ(integer(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
}

TEST_F(RendererTest, RendersAGroupWithItsViewAndTheVeryTextureList) {
    const Renderer renderer(360.0f, 200.0f);
    std::vector<test::DrawCall> log;
    const test::RecordingGroup group(log, 1);
    const Texture first(0, GL_TEXTURE_2D);
    const Texture second(0, GL_TEXTURE_2D);
    // Listed against their order of creation, so a reordered list would show.
    const std::vector<std::reference_wrapper<const Texture>> textures = {second, first};

    renderer.render(test::window(), group, textures);
    renderer.render(test::window(), group, textures);

    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(renderer.dimension(), glm::vec2(360.0f, 200.0f));
    // The log holds a Camera pointer; the cast gives null if the renderer handed over anything but
    // a View, and the assertion stops before it is used.
    const auto* const view = dynamic_cast<const View*>(log[0].camera);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(log[1].camera, log[0].camera);
    EXPECT_EQ(view->dimension(), glm::vec2(360.0f, 200.0f));
    EXPECT_TRUE(test::matrixNear(view->projection(),
                                 glm::ortho(0.0f, 360.0f, 0.0f, 200.0f, -10.0f, 10.0f)));
    EXPECT_TRUE(test::matrixNear(view->view(), glm::mat4(1.0f)));
    // Same address, so the list reached the group by reference and was not copied.
    EXPECT_EQ(log[0].list, &textures);
    EXPECT_EQ(log[0].textures, (std::vector<GLuint>{second.identifier(), first.identifier()}));
}

TEST_F(RendererTest, HandsGroupsItsViewAsMovedThroughItsAccessor) {
    Renderer renderer(360.0f, 200.0f);
    std::vector<test::DrawCall> log;
    const test::RecordingGroup group(log, 1);

    renderer.view().move({40.0f, -20.0f});
    // The list is a temporary that ends with this call, so the pointer logged for it must not be
    // followed afterwards.
    renderer.render(test::window(), group, {});

    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].camera, &renderer.view());
    // The move shifts both edges of each axis: 0 to 360 becomes 40 to 400, and 0 to 200 becomes
    // -20 to 180.
    EXPECT_TRUE(test::matrixNear(log[0].camera->projection(),
                                 glm::ortho(40.0f, 400.0f, -20.0f, 180.0f, -10.0f, 10.0f)));
    EXPECT_EQ(renderer.dimension(), glm::vec2(360.0f, 200.0f));
}

TEST_F(RendererTest, ClearFillsTheBoundFramebufferWithTheColourSetBefore) {
    const Renderer renderer(4.0f, 4.0f);
    const FrameBuffer target(4, 4);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    renderer.setClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    // Setting the colour draws nothing; only clear() writes it. Its 0.5 is 127.5 of 255 and is
    // expected back as 128.
    EXPECT_EQ(pixel(0, 0), (Rgba{0, 0, 0, 0}));
    renderer.clear();
    EXPECT_EQ(pixel(0, 0), (Rgba{255, 128, 0, 255}));
}

TEST_F(RendererTest, FollowingTheWindowItFitsItsViewToAFramebufferKeepingCentreAndScale) {
    const Renderer following(test::window());
    ASSERT_TRUE(following.follows());
    EXPECT_EQ(following.pixels(), glm::ivec2(360, 360));
    EXPECT_EQ(following.view().dimension(), glm::vec2(360.0f, 360.0f));

    // Zoomed in twice: 0.5 world units a pixel, about the centre (180, 180).
    Renderer zoomed(test::window());
    zoomed.view().zoom(2.0f);
    // At 0.5 units a pixel, 720 × 360 pixels show 360 × 180 units. Keeping the centre at (180,
    // 180) puts the corner at (180 - 180, 180 - 90) = (0, 90).
    zoomed.fit({720, 360});
    EXPECT_EQ(zoomed.pixels(), glm::ivec2(720, 360));
    EXPECT_EQ(zoomed.view().dimension(), glm::vec2(360.0f, 180.0f));
    EXPECT_EQ(zoomed.view().position(), glm::vec2(0.0f, 90.0f));
    zoomed.fit({0, 0}); // a minimised window
    EXPECT_EQ(zoomed.pixels(), glm::ivec2(720, 360));

    const Renderer fixed(100.0f, 50.0f);
    EXPECT_FALSE(fixed.follows());
    // A renderer made with a size of its own does not follow the window, so fit() changes neither
    // its pixels nor its view.
    fixed.fit({720, 360});
    EXPECT_EQ(fixed.pixels(), glm::ivec2(100, 50));
    EXPECT_EQ(fixed.view().dimension(), glm::vec2(100.0f, 50.0f));
}

} // namespace
} // namespace kelo
