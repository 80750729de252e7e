/*
 * Draws lists of one-texel textures through a FrameBufferGroup into a small framebuffer and
 * compares one pixel with a colour worked out by hand. The cases share one parametrised body,
 * which afterwards reads OpenGL's state back for the texture units and the count given to the
 * shader. A separate test constructs the group where its shader files cannot be found and expects
 * an exception.
 */
#include <kelo/engine/FrameBufferGroup.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/texture/Texture.hpp>

#include "support/CaseName.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace kelo {
namespace {

using test::plain;
using test::Rgba;

struct CompositeCase {
    const char* name;
    std::vector<Rgba> layers; // each a 1 x 1 texture, premultiplied as a layer holds it
    Rgba shown;               // over the target's clear colour
};

// GoogleTest finds this by argument-dependent lookup, so a failure names the case instead of
// dumping its bytes.
void PrintTo(const CompositeCase& composite, std::ostream* out) {
    *out << composite.name;
}

class FrameBufferGroupTest : public test::GlTest,
                             public testing::WithParamInterface<CompositeCase> {
protected:
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        glActiveTexture(GL_TEXTURE0);
        test::GlTest::TearDown();
    }
};

TEST_P(FrameBufferGroupTest, BindsTheListToUnitsInOrderAndLaysItOverTheTarget) {
    const Renderer renderer(360.0f, 360.0f); // the engine's blending
    const FrameBufferGroup group;
    std::vector<Texture> layers;
    for (const Rgba& layer : GetParam().layers) {
        layers.push_back(plain(layer));
    }
    // Holds references into `layers`, which must therefore not grow from here on.
    const std::vector<std::reference_wrapper<const Texture>> list(layers.begin(), layers.end());
    const FrameBuffer target(4, 4);
    glViewport(0, 0, 4, 4);
    // A marker on unit 0: with an empty list the group must leave it bound.
    const Texture untouched = plain({9, 9, 9, 9});
    untouched.bind(0);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    renderer.render(test::window(), group, list);

    const Rgba shown = test::pixel(1, 1);
    for (std::size_t channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(shown[channel], GetParam().shown[channel], 2) << "channel " << channel;
    }
    // One layer has a program of its own, which is told no count.
    if (layers.size() != 1) {
        const GLuint program = test::binding(GL_CURRENT_PROGRAM);
        // No case has 99 layers, so a count that was never read back cannot pass.
        GLuint count = 99;
        glGetUniformuiv(program, glGetUniformLocation(program, "uTexturesCount"), &count);
        EXPECT_EQ(count, layers.size());
    }
    for (unsigned int unit = 0; unit < layers.size(); ++unit) {
        EXPECT_EQ(test::boundTexture(unit), layers[unit].identifier()) << "unit " << unit;
    }
    if (layers.empty()) {
        EXPECT_EQ(test::boundTexture(0), untouched.identifier());
    }
    glViewport(0, 0, 360, 360);
}

// ThreeLayers in numbers: half red over blue gives (128, 0, 127), half green over that about (64,
// 128, 64), and the transparent layer changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists, FrameBufferGroupTest,
    testing::Values(CompositeCase{"Empty", {}, {0, 0, 255, 255}},
                    CompositeCase{"OneOpaque", {{255, 0, 0, 255}}, {255, 0, 0, 255}},
                    // Its coverage divided out, then blended by it over blue.
                    CompositeCase{"OneHalf", {{128, 0, 0, 128}}, {128, 0, 127, 255}},
                    // Half red, then half green over it, then nothing, over blue.
                    CompositeCase{"ThreeLayers",
                                  {{128, 0, 0, 128}, {0, 128, 0, 128}, {0, 0, 0, 0}},
                                  {64, 128, 64, 255}}),
    test::caseName<CompositeCase>);

TEST(FrameBufferGroup, WithoutItsShadersThrows) {
    const std::filesystem::path home = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is put back below for the tests
    // that follow.
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_THROW(FrameBufferGroup(), std::runtime_error);
    std::filesystem::current_path(home);
}

} // namespace
} // namespace kelo
