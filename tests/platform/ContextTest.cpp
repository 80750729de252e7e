#include <kelo/platform/Context.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/buffer/VertexArray.hpp>
#include <kelo/buffer/VerticeBuffer.hpp>
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/Texture.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/OtherContext.hpp"
#include "support/Pixels.hpp"

#include <GL/glew.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

using test::Rgba;
using test::window;

constexpr Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
constexpr Rgba sky{135, 170, 255, 255};

/// The other context of a test, watched for OpenGL errors as the test window's is.
test::OtherContext watched() {
    return test::OtherContext(test::testContext(test::onCoreContext()));
}

/// One window's scene: a sprite batch of one sprite and an image group of one image, each in a
/// layer of its own, made on the current context.
struct Scene {
    Scene(const Rgba& sprite, glm::vec2 spriteAt, const Rgba& image, glm::vec2 imageAt)
        : atlas(std::vector<std::pair<std::string, TextureBuffer>>{
              {"colour", TextureBuffer(1, 1, sprite.data(), GL_RGBA)}}),
          batch(atlas), picture(test::plain(image)) {
        Sprite made;
        made.position = spriteAt;
        made.size = {100.0f, 100.0f};
        made.rect = atlas.rect("colour");
        batch.add(made);
        picture.setPosition(imageAt);
        picture.setSize({100.0f, 100.0f});
        images.add(picture);
    }

    void push(GraphicEngine& engine) const {
        engine.push(0, renderer);
        engine.push(0, 0, batch);
        engine.push(1, renderer);
        engine.push(1, 0, images);
    }

    Atlas atlas;
    SpriteBatch batch;
    Image picture;
    ImageGroup images;
    Renderer renderer{360.0f, 360.0f};
};

class ContextTest : public test::GlTest {
protected:
    void TearDown() override {
        window().makeCurrent();
        test::GlTest::TearDown();
    }
};

// Both scenes draw through the same shader texts: a program linked on one context once drew
// white, with GL_INVALID_VALUE, on the other.
TEST_F(ContextTest, EachEngineDrawsItsOwnSceneIntoItsOwnWindow) {
    test::OtherContext other = watched();
    const Scene second(green, {200.0f, 200.0f}, blue, {0.0f, 0.0f});
    GraphicEngine secondEngine(other.window());
    second.push(secondEngine);
    window().makeCurrent();
    const Scene first(green, {0.0f, 0.0f}, red, {200.0f, 200.0f});
    GraphicEngine firstEngine(window());
    first.push(firstEngine);

    // Each step starts on the context the one before left current.
    secondEngine.step();
    firstEngine.step();
    secondEngine.step();

    window().makeCurrent();
    EXPECT_EQ(test::pixel(50, 50), green);
    EXPECT_EQ(test::pixel(250, 250), red);
    EXPECT_EQ(test::pixel(150, 150), sky);
    other.window().makeCurrent();
    EXPECT_EQ(test::pixel(50, 50), blue);
    EXPECT_EQ(test::pixel(250, 250), green);
    EXPECT_EQ(test::pixel(150, 150), sky);
}

/// The name of the program in use on the current context.
GLuint programInUse() {
    GLint name = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &name);
    return static_cast<GLuint>(name);
}

TEST_F(ContextTest, ProgramsAreSharedWithinAContextAndLinkedAgainOnAnother) {
    const auto first = Program::Shared("assets/shaders/Image-Instanced-Fat.vert",
                                       "assets/shaders/Texture-Fat.frag");
    test::OtherContext other = watched();
    const auto second = Program::Shared("assets/shaders/Image-Instanced-Fat.vert",
                                        "assets/shaders/Texture-Fat.frag");
    const auto again = Program::Shared("assets/shaders/Image-Instanced-Fat.vert",
                                       "assets/shaders/Texture-Fat.frag");
    EXPECT_EQ(again, second);
    EXPECT_NE(second, first);

    // Each is a linked program on its own context.
    for (const auto& [context, program] :
         {std::pair(&other.window(), second.get()), std::pair(&window(), first.get())}) {
        context->makeCurrent();
        program->use();
        GLint linked = GL_FALSE;
        glGetProgramiv(programInUse(), GL_LINK_STATUS, &linked);
        EXPECT_EQ(linked, GL_TRUE);
        glUseProgram(0);
    }
    other.window().makeCurrent();
}

struct ReleaseCase {
    const char* name;
    /// Makes the object on the current context: its holder and its OpenGL name.
    std::function<std::pair<std::shared_ptr<const void>, GLuint>()> make;
    /// Whether a name is one of that kind on the current context.
    std::function<GLboolean(GLuint)> exists;
};

void PrintTo(const ReleaseCase& row, std::ostream* out) {
    *out << row.name;
}

class ContextRelease : public ContextTest, public testing::WithParamInterface<ReleaseCase> {};

// Deleted on whichever context is current, the name would go from that context, taking one of
// its objects or nothing, and stay on its own.
TEST_P(ContextRelease, AnObjectReleasesItsNameOnTheContextThatMadeIt) {
    test::OtherContext other = watched();
    auto [object, name] = GetParam().make();
    ASSERT_TRUE(GetParam().exists(name));
    window().makeCurrent();
    const void* const current = Window::CurrentContext();

    object.reset();

    EXPECT_EQ(Window::CurrentContext(), current);
    other.window().makeCurrent();
    EXPECT_FALSE(GetParam().exists(name));
}

INSTANTIATE_TEST_SUITE_P(
    Objects, ContextRelease,
    testing::Values(
        ReleaseCase{"Texture",
                    [] {
                        auto texture = std::make_shared<const Texture>(test::plain(red));
                        return std::pair<std::shared_ptr<const void>, GLuint>(
                            texture, texture->identifier());
                    },
                    [](GLuint name) { return glIsTexture(name); }},
        ReleaseCase{"Program",
                    [] {
                        auto program = Program::Shared("assets/shaders/Image-Instanced-Fat.vert",
                                                       "assets/shaders/Texture-Fat.frag");
                        program->use();
                        const GLuint name = programInUse();
                        // A program in use outlives its deletion.
                        glUseProgram(0);
                        return std::pair<std::shared_ptr<const void>, GLuint>(program, name);
                    },
                    [](GLuint name) { return glIsProgram(name); }},
        ReleaseCase{"VertexArray",
                    [] {
                        auto array = std::make_shared<const VertexArray>(true);
                        return std::pair<std::shared_ptr<const void>, GLuint>(array,
                                                                              array->identifier());
                    },
                    [](GLuint name) { return glIsVertexArray(name); }},
        ReleaseCase{"VerticeBuffer",
                    [] {
                        struct Held {
                            VertexArray array{false};
                            VerticeBuffer buffer{array, {layout::Vec2}, 4, EditMode::Static};
                        };
                        auto held = std::make_shared<const Held>();
                        return std::pair<std::shared_ptr<const void>, GLuint>(
                            held, held->buffer.identifier());
                    },
                    [](GLuint name) { return glIsBuffer(name); }},
        ReleaseCase{"FrameBuffer",
                    [] {
                        auto target = std::make_shared<const FrameBuffer>(4, 4);
                        return std::pair<std::shared_ptr<const void>, GLuint>(target,
                                                                              target->identifier());
                    },
                    [](GLuint name) { return glIsFramebuffer(name); }}),
    test::caseName<ReleaseCase>);

} // namespace
} // namespace kelo
