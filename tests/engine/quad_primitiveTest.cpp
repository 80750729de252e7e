/*
 * Checks which primitive quads are drawn with in different kinds of OpenGL context. Each case
 * opens a second context beside the fixture's, compares the answer there, then draws one red image
 * and reads pixels back on both sides of its edges. Once that context is closed, the question is
 * put again for the fixture's own.
 */
#include <kelo/engine/quad_primitive.hpp>

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/scene/View.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/OtherContext.hpp"
#include "support/Pixels.hpp"

#include <optional>
#include <utility>

namespace kelo {
namespace {

using Profile = WindowOptions::Profile;
using test::pixel;
using test::Rgba;

struct ContextCase {
    const char* name;
    std::optional<WindowOptions> options; ///< none: a window opened without options
    Primitive_t expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const ContextCase& row, std::ostream* out) {
    *out << row.name;
}

class QuadPrimitive : public test::GlTest, public testing::WithParamInterface<ContextCase> {};

// An image drawn with the context's primitive covers exactly its rectangle, and each context
// keeps its own answer.
TEST_P(QuadPrimitive, IsTheOneTheContextHasAndCoversTheWholeQuad) {
    const ContextCase& row = GetParam();
    {
        // Optional, so that either constructor can be chosen below; the block's end destroys it
        // before the last check.
        std::optional<test::OtherContext> other;
        if (row.options) {
            WindowOptions watched = *row.options;
            watched.debug = true;
            other.emplace(watched);
        } else {
            other.emplace();
        }
        EXPECT_EQ(quad_primitive(), row.expected);

        const Rgba red{255, 0, 0, 255}, none{0, 0, 0, 0};
        const Texture texture = test::plain(red);
        Image image(texture);
        image.setSize({100.0f, 60.0f});
        image.setPosition({50.0f, 40.0f});
        ImageGroup group;
        group.add(image);
        // Alpha is cleared to 0 too, since `none` is compared on all four channels.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        group.draw(other->window(), View(0.0f, 0.0f, 360.0f, 360.0f, -10.0f, 10.0f), {});
        // Columns run from 50 to 50 + 100 - 1 = 149, rows from 40 to 40 + 60 - 1 = 99. With all
        // four corners read, one triangle of the two cannot pass.
        for (const auto& [x, y] : {std::pair(50, 40), {149, 40}, {149, 99}, {50, 99}, {100, 70}}) {
            EXPECT_EQ(pixel(x, y), red) << x << ", " << y;
        }
        for (const auto& [x, y] : {std::pair(49, 40), {150, 40}, {149, 100}, {50, 39}}) {
            EXPECT_EQ(pixel(x, y), none) << x << ", " << y;
        }
    }
    // An answer remembered from the closed context would fail here wherever the two contexts
    // differ.
    EXPECT_EQ(quad_primitive(), test::onCoreContext() ? TriangleFan : Quadrilaterals);
}

// The last case sets no profile, so forward compatibility alone must lead to the fan.
INSTANTIATE_TEST_SUITE_P(
    Contexts, QuadPrimitive,
    testing::Values(
        ContextCase{"NoOptions", std::nullopt, Quadrilaterals},
        ContextCase{
            "Compatibility33",
            WindowOptions{.versionMajor = 3, .versionMinor = 3, .profile = Profile::Compatibility},
            Quadrilaterals},
        ContextCase{"Core33",
                    WindowOptions{.versionMajor = 3, .versionMinor = 3, .profile = Profile::Core},
                    TriangleFan},
        ContextCase{"Core41ForwardCompatible",
                    WindowOptions{.versionMajor = 4,
                                  .versionMinor = 1,
                                  .profile = Profile::Core,
                                  .forwardCompatible = true},
                    TriangleFan},
        ContextCase{"ForwardCompatible30",
                    WindowOptions{.versionMajor = 3, .versionMinor = 0, .forwardCompatible = true},
                    TriangleFan}),
    test::caseName<ContextCase>);

} // namespace
} // namespace kelo
