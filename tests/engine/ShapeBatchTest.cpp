/*
 * Draws shapes into a 128 x 128 target and checks the pixels, first for the quality of single
 * shapes and then for the order of many. The coverage tests compare drawn alpha with signed
 * distance functions written independently on the CPU, negative inside a shape and positive
 * outside. The order tests use solid colours, so one sampled pixel tells which shape or sprite was
 * drawn last there. Others check refused arguments, edits between draws, moving a batch and the
 * number of draw calls, which are counted by swapping OpenGL's function pointers.
 */
#include <kelo/engine/ShapeBatch.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include <glm/gtc/constants.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

using test::pixel;
using test::Rgba;

// The target's side in pixels, also used as the row length when the pixels read back are indexed.
constexpr int Side = 128;

// Distance from p to the nearest point of the segment, found by projecting p on the line and
// clamping to its ends. For (0, 0) to (10, 0) and p (13, 4), t is 1.3, clamped to 1, and the
// distance is 5. A segment of no length takes t as 0, which avoids dividing by zero and measures
// to a.
double segment(glm::dvec2 p, glm::dvec2 a, glm::dvec2 b) {
    const glm::dvec2 along = b - a;
    const double squared = glm::dot(along, along);
    const double t = squared > 0.0 ? std::clamp(glm::dot(p - a, along) / squared, 0.0, 1.0) : 0.0;
    return glm::length(p - a - along * t);
}

/// `p` turned back by `degrees` about `centre`.
glm::dvec2 unturn(glm::dvec2 p, glm::dvec2 centre, double degrees) {
    const double r = glm::radians(degrees);
    const glm::dvec2 d = p - centre;
    // The result is relative to `centre`, not moved back to it, so it can go straight into box()
    // and ellipse(), which sit at the origin. With 90 degrees the offset (0, 1) becomes (1, 0).
    return {std::cos(r) * d.x + std::sin(r) * d.y, -std::sin(r) * d.x + std::cos(r) * d.y};
}

// Signed distance to a box centred on the origin. Outside, the positive parts of q give the
// distance to the side or corner; inside, the larger negative part gives the nearest side. For
// half (40, 20), the point (43, 24) gives 5 and (0, 15) gives -5.
double box(glm::dvec2 p, glm::dvec2 half) {
    const glm::dvec2 q = glm::abs(p) - half;
    return glm::length(glm::max(q, 0.0)) + std::min(std::max(q.x, q.y), 0.0);
}

/// The signed distance to the ellipse of `radii` about the origin, found by Newton's method on
/// the angle of its nearest point.
double ellipse(glm::dvec2 p, glm::dvec2 radii) {
    // The ellipse is symmetric in both axes, so the search can stay in the first quadrant.
    const glm::dvec2 q = glm::abs(p);
    // Starts from the angle the point has once the ellipse is scaled to a circle, which is already
    // exact for a point on the curve.
    double t = std::atan2(radii.x * q.y, radii.y * q.x);
    for (int i = 0; i < 30; ++i) {
        const double c = std::cos(t), s = std::sin(t);
        // Zero where the line from q to the curve's point at angle t is perpendicular to the
        // curve, as it is at the nearest point. `df` is its derivative by t.
        const double f =
            (radii.x * radii.x - radii.y * radii.y) * c * s - q.x * radii.x * s + q.y * radii.y * c;
        const double df = (radii.x * radii.x - radii.y * radii.y) * (c * c - s * s) -
                          q.x * radii.x * c - q.y * radii.y * s;
        // Keeps the step within the quarter that q was folded into, as Newton's method could
        // otherwise run off to a farther point of the curve.
        t = std::clamp(t - f / df, 0.0, glm::half_pi<double>());
    }
    const double distance = glm::length(q - radii * glm::dvec2(std::cos(t), std::sin(t)));
    const glm::dvec2 scaled = q / radii;
    // The sign comes from the ellipse's own equation and not from the search, so the angle found
    // affects only the size of the distance.
    return glm::dot(scaled, scaled) <= 1.0 ? -distance : distance;
}

/// The signed distance to a polygon, inside by the even-odd rule.
double polygon(glm::dvec2 p, const std::vector<glm::vec2>& points) {
    double nearest = std::numeric_limits<double>::max();
    bool inside = false;
    // j trails i and starts at the last point, so the closing edge from last to first is measured
    // too.
    for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
        const glm::dvec2 a = points[j], b = points[i];
        nearest = std::min(nearest, segment(p, a, b));
        // Counts edges that cross the horizontal ray from p to the right. One end must be strictly
        // above p and the other not, so a corner shared by two edges isn't counted twice, and a
        // level edge is skipped before the division by b.y - a.y.
        if ((b.y > p.y) != (a.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
            inside = !inside;
        }
    }
    return inside ? -nearest : nearest;
}

// Distance to the nearest segment, never negative. Subtracting half the width turns it into the
// signed distance to a stroke with round joins and ends.
double polyline(glm::dvec2 p, const std::vector<glm::vec2>& points) {
    double nearest = std::numeric_limits<double>::max();
    for (std::size_t i = 1; i < points.size(); ++i) {
        nearest = std::min(nearest, segment(p, points[i - 1], points[i]));
    }
    return nearest;
}

// Its points alternate between tips and notches, so filling it as if it were convex would cover
// the notches.
const std::vector<glm::vec2> Star = {{64, 8},  {78, 48},  {120, 50}, {86, 76}, {98, 118},
                                     {64, 94}, {30, 118}, {42, 76},  {8, 50},  {50, 48}};
const std::vector<glm::vec2> Zigzag = {{10, 20}, {40, 100}, {70, 30}, {100, 110}, {118, 60}};

// A shape given twice: `add` puts it in a batch and `distance` describes the same outline
// independently. The two must be changed together.
struct CoverageCase {
    const char* name;
    std::function<void(ShapeBatch&)> add;
    std::function<double(glm::dvec2)> distance; // signed, in the view's units
    float zoom = 1.0f;                          // pixels a unit
    bool screen = false;                        // the shape's y runs down from the top
};

void PrintTo(const CoverageCase& row, std::ostream* out) {
    *out << row.name;
}

class ShapeBatchCoverage : public test::GlTest, public testing::WithParamInterface<CoverageCase> {
protected:
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        test::GlTest::TearDown();
    }
};

// Each pixel's drawn coverage lies between the exact coverage of the shape shrunk by a pixel and
// that of the shape grown by one, both measured on 8 × 8 samples a pixel: the smoothed edge
// stays within a pixel of the true one, and the inside is full and the outside empty.
TEST_P(ShapeBatchCoverage, SmoothsEdgesWithinAPixelOfTheExactShape) {
    const CoverageCase& row = GetParam();
    // The view shrinks as the zoom grows: zoom 4 shows 32 units over the 128 pixels and zoom 1/3
    // shows 384.
    Renderer renderer(static_cast<float>(Side) / row.zoom, static_cast<float>(Side) / row.zoom);
    const FrameBuffer target(Side, Side);
    target.bind();
    // The viewport doesn't follow the bound framebuffer, so it has to be set to the target's size.
    glViewport(0, 0, Side, Side);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ShapeBatch batch;
    row.add(batch);
    renderer.render(test::window(), batch, {});
    const std::vector<Rgba> drawn = test::pixels(Side, Side);

    constexpr int Samples = 8;
    std::size_t off = 0, edge = 0;
    double error = 0.0, area = 0.0;
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            int inner = 0, outer = 0, exact = 0;
            for (int sy = 0; sy < Samples; ++sy) {
                for (int sx = 0; sx < Samples; ++sx) {
                    // The middle of each sample cell, from 1/16 to 15/16 of the pixel, so no
                    // sample falls on a pixel's border.
                    glm::dvec2 at(x + (sx + 0.5) / Samples, y + (sy + 0.5) / Samples);
                    if (row.screen) {
                        // Samples count y from the bottom, as the pixels read back do, while a
                        // screen shape's distance function counts from the top.
                        at.y = Side - at.y;
                    }
                    // The distance function works in the view's units. The sample is divided by
                    // the zoom to get there and the result multiplied by it, so the limits of one
                    // below are pixels.
                    const double d = row.distance(at / static_cast<double>(row.zoom)) * row.zoom;
                    // Each comparison adds 0 or 1. `inner` counts samples at least one pixel deep
                    // in the shape and `outer` those no more than one pixel outside it, so inner
                    // <= exact <= outer.
                    inner += d <= -1.0;
                    outer += d <= 1.0;
                    exact += d <= 0.0;
                }
            }
            // The target was cleared to alpha 0, so alpha alone tells how much of the pixel the
            // shape covered.
            const double coverage =
                drawn[static_cast<std::size_t>(y) * Side + static_cast<std::size_t>(x)][3] / 255.0;
            // Slack of one and a half samples of the 64 plus one level of an 8-bit channel,
            // together about 0.027.
            constexpr double Step = 1.5 / (Samples * Samples) + 1.0 / 255.0;
            if (coverage < inner / double(Samples * Samples) - Step ||
                coverage > outer / double(Samples * Samples) + Step) {
                // Prints the first five pixels only, but goes on counting so that the check after
                // the loops sees the total.
                if (++off <= 5) {
                    ADD_FAILURE() << x << ", " << y << ": drawn " << coverage << ", between "
                                  << inner << " and " << outer << " of 64";
                }
            }
            area += exact / double(Samples * Samples);
            // Pixels wholly inside or outside are left out, as their many zero errors would hide a
            // poor edge in the average.
            if (exact > 0 && exact < Samples * Samples) {
                ++edge;
                error += std::abs(coverage - exact / double(Samples * Samples));
            }
        }
    }
    EXPECT_EQ(off, 0u);
    EXPECT_GT(area, 100.0); // a shape that shows
    // And close to the exact coverage where the edge runs, not only within a pixel of it.
    EXPECT_LT(error / static_cast<double>(edge), 0.1) << "over " << edge << " pixels";
}

// The outline rows expect the stroke centred on the shape's edge, half of its width to either
// side, hence |distance| - width / 2.
ShapeStyle outlined(float width) {
    ShapeStyle style;
    style.outline = width;
    return style;
}

ShapeStyle capped(ShapeStyle::Cap cap) {
    ShapeStyle style;
    style.cap = cap;
    return style;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeBatchCoverage,
    testing::Values(
        CoverageCase{"LineButt",
                     [](ShapeBatch& b) {
                         b.line({20, 30}, {110, 90}, 9.0f);
                     },
                     [](glm::dvec2 p) {
                         const glm::dvec2 a(20, 30), to(110, 90);
                         const double length = glm::length(to - a);
                         const glm::dvec2 local =
                             unturn(p, (a + to) / 2.0, glm::degrees(std::atan2(60.0, 90.0)));
                         // A butt line is a turned box that ends exactly at its end points: about
                         // 108.2 long and 9 wide, so half of it is 54.1 by 4.5.
                         return box(local, {length / 2.0, 4.5});
                     }},
        CoverageCase{"LineRound",
                     [](ShapeBatch& b) {
                         b.line({20, 30}, {110, 90}, 12.0f, capped(ShapeStyle::Cap::Round));
                     },
                     [](glm::dvec2 p) {
                         // Round caps need no box: the points within half the width, 6, of the
                         // segment include the half discs at its ends.
                         return segment(p, {20, 30}, {110, 90}) - 6.0;
                     }},
        CoverageCase{"LineSquareThin",
                     [](ShapeBatch& b) {
                         b.line({30, 100}, {100, 20}, 1.5f, capped(ShapeStyle::Cap::Square));
                     },
                     [](glm::dvec2 p) {
                         const glm::dvec2 a(30, 100), to(100, 20);
                         const double length = glm::length(to - a);
                         const glm::dvec2 local =
                             unturn(p, (a + to) / 2.0, glm::degrees(std::atan2(-80.0, 70.0)));
                         // Square caps carry the line on by half its width, 0.75, at each end. The
                         // line is only 1.5 pixels wide, so hardly any pixel is free of its edges.
                         return box(local, {length / 2.0 + 0.75, 0.75});
                     }},
        CoverageCase{"RectangleTurned",
                     [](ShapeBatch& b) {
                         b.rectangle({24, 44}, {80, 40}, {}, 30.0f);
                     },
                     [](glm::dvec2 p) {
                         // The low corner (24, 44) and the size 80 x 40 put the centre at (64,
                         // 64), about which the rectangle turns.
                         return box(unturn(p, {64, 64}, 30.0), {40, 20});
                     }},
        CoverageCase{"RectangleOutline",
                     [](ShapeBatch& b) {
                         b.rectangle({20, 30}, {90, 60}, outlined(3.0f));
                     },
                     [](glm::dvec2 p) {
                         // Centre (65, 60) and half size (45, 30) follow from corner (20, 30) and
                         // size 90 x 60; the stroke reaches 1.5 to each side of that edge.
                         return std::abs(box(p - glm::dvec2(65, 60), {45, 30})) - 1.5;
                     }},
        CoverageCase{"Circle",
                     [](ShapeBatch& b) {
                         b.circle({64, 64}, 50.0f);
                     },
                     [](glm::dvec2 p) { return glm::length(p - glm::dvec2(64, 64)) - 50.0; }},
        CoverageCase{"CircleOutline",
                     [](ShapeBatch& b) {
                         b.circle({64, 64}, 40.0f, outlined(2.0f));
                     },
                     [](glm::dvec2 p) {
                         // A ring between the radii 39 and 41.
                         return std::abs(glm::length(p - glm::dvec2(64, 64)) - 40.0) - 1.0;
                     }},
        CoverageCase{"EllipseTurned",
                     [](ShapeBatch& b) {
                         b.ellipse({64, 64}, {55, 20}, {}, -25.0f);
                     },
                     [](glm::dvec2 p) {
                         return ellipse(unturn(p, {64, 64}, -25.0), {55, 20});
                     }},
        CoverageCase{"PolygonConcave", [](ShapeBatch& b) { b.polygon(Star); },
                     [](glm::dvec2 p) { return polygon(p, Star); }},
        CoverageCase{"PolygonOutline", [](ShapeBatch& b) { b.polygon(Star, outlined(4.0f)); },
                     [](glm::dvec2 p) { return std::abs(polygon(p, Star)) - 2.0; }},
        CoverageCase{"Polyline", [](ShapeBatch& b) { b.polyline(Zigzag, 5.0f); },
                     [](glm::dvec2 p) { return polyline(p, Zigzag) - 2.5; }},
        CoverageCase{"CircleZoomedIn",
                     [](ShapeBatch& b) {
                         // At zoom 4 this covers a radius of 50 pixels, so smoothing that is
                         // measured in units and not in pixels would show as a blurred edge.
                         b.circle({16, 16}, 12.5f);
                     },
                     [](glm::dvec2 p) { return glm::length(p - glm::dvec2(16, 16)) - 12.5; }, 4.0f},
        CoverageCase{"PolygonZoomedOut",
                     [](ShapeBatch& b) {
                         // Three times the size at a third of the zoom brings the star back to its
                         // 128 pixels. The distance function shrinks the point, measures on the
                         // original star and scales the result up again.
                         std::vector<glm::vec2> large;
                         for (const glm::vec2 point : Star) {
                             large.push_back(point * 3.0f);
                         }
                         b.polygon(large);
                     },
                     [](glm::dvec2 p) { return polygon(p / 3.0, Star) * 3.0; }, 1.0f / 3.0f},
        CoverageCase{"ScreenEllipse",
                     [](ShapeBatch& b) {
                         ShapeStyle style;
                         style.space = ShapeStyle::Space::Screen;
                         // The position and the turn are both in the frame whose y runs down, so
                         // the distance function can use the same numbers once the sample has been
                         // flipped.
                         b.ellipse({70, 40}, {40, 25}, style, 15.0f);
                     },
                     [](glm::dvec2 p) {
                         return ellipse(unturn(p, {70, 40}, 15.0), {40, 25});
                     },
                     1.0f, true}),
    test::caseName<CoverageCase>);

class ShapeBatchTest : public test::GlTest {
protected:
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        test::GlTest::TearDown();
    }
};

// World shapes in isometric order whatever the order of adding, depth first; screen shapes over
// them in the order of adding, at the target's pixels from its top left corner.
TEST_F(ShapeBatchTest, DrawsWorldShapesInIsometricOrderAndScreenShapesOverThem) {
    // A view of 128 units on 128 pixels, so the world positions below are also pixel positions.
    const Renderer renderer(static_cast<float>(Side), static_cast<float>(Side));
    const FrameBuffer target(Side, Side);
    target.bind();
    glViewport(0, 0, Side, Side);
    const auto style = [](glm::vec4 colour, float depth, ShapeStyle::Space space) {
        ShapeStyle made;
        made.colour = colour;
        made.depth = depth;
        made.space = space;
        return made;
    };
    const glm::vec4 red(1, 0, 0, 1), green(0, 1, 0, 1), blue(0, 0, 1, 1), yellow(1, 1, 0, 1);
    ShapeBatch batch;
    const auto world = ShapeStyle::Space::World;
    const auto screen = ShapeStyle::Space::Screen;
    batch.rectangle({10, 10}, {4, 4}, style(yellow, 0, screen)); // pixels 10..14 from the top
    batch.rectangle({30, 30}, {40, 40}, style(blue, 0, world));  // lower, so nearer: over red
    batch.rectangle({50, 50}, {40, 40}, style(red, 0, world));
    batch.rectangle({0, 0}, {100, 100}, style(green, 1, world)); // deeper: behind everything
    batch.rectangle({60, 100}, {20, 20}, style(red, 0, screen));
    batch.rectangle({65, 105}, {10, 10}, style(blue, 0, screen)); // after red, so over it
    // World and screen shapes count together.
    EXPECT_EQ(batch.size(), 6u);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(test::window(), batch, {});

    const Rgba r{255, 0, 0, 255}, g{0, 255, 0, 255}, b{0, 0, 255, 255}, y{255, 255, 0, 255};
    EXPECT_EQ(pixel(60, 60), b); // the overlap
    EXPECT_EQ(pixel(85, 85), r);
    // Covered by green alone, so the deepest shape does show where nothing lies in front of it.
    EXPECT_EQ(pixel(20, 80), g);
    // pixel() counts rows from the bottom: row k from the top is Side - 1 - k, so row 12 from the
    // top is Side - 13.
    EXPECT_EQ(pixel(12, Side - 13), y);
    EXPECT_EQ(pixel(95, 20), g);
    // Row 101 from the top, in red's rim outside blue. The green world rectangle lies here too, so
    // this also shows a screen shape over the world.
    EXPECT_EQ(pixel(62, Side - 102), r);
    EXPECT_EQ(pixel(70, Side - 110), b);

    // Cleared, then filled again: only what came after.
    batch.clear();
    EXPECT_EQ(batch.size(), 0u);
    batch.circle({64, 64}, 10.0f, style(blue, 0, world));
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(test::window(), batch, {});
    EXPECT_EQ(pixel(64, 64), b);
    // Red covered this pixel in the first draw. The circle reaches only to 74, so anything but the
    // clear colour would be a shape left over from before clear().
    EXPECT_EQ(pixel(85, 85), (Rgba{0, 0, 0, 0}));
}

TEST_F(ShapeBatchTest, RefusesShapesThatCannotBeDrawnAndKeepsTheOthers) {
    ShapeBatch batch;
    // A valid shape added first, to show at the end that the refused calls neither removed it nor
    // added to it.
    batch.circle({0, 0}, 1.0f);
    ShapeStyle negative;
    negative.outline = -1.0f;
    // The actions hold the batch by reference and run one at a time in the loop below, all on the
    // same batch.
    const std::vector<std::pair<std::function<void()>, std::string>> refused = {
        {[&] {
             batch.line({0, 0}, {1, 1}, 0.0f);
         },
         "width 0 is not positive"},
        {[&] {
             batch.polyline({{0, 0}, {1, 1}}, -2.5f);
         },
         "width -2.5 is not positive"},
        {[&] {
             batch.circle({0, 0}, 0.0f);
         },
         "radius 0 is not positive"},
        {[&] {
             // NaN compares false with any number, so a check for "zero or less" would let it
             // through; the check has to ask whether the radius is positive.
             batch.ellipse({0, 0}, {3, std::nanf("")});
         },
         "radius nan is not positive"},
        {[&] {
             batch.rectangle({0, 0}, {-1, 2});
         },
         "size -1 x 2 is negative"},
        {[&] {
             batch.rectangle({0, 0}, {1, 2}, negative);
         },
         "outline -1 is negative"},
        {[&] {
             batch.polygon({{0, 0}, {1, 1}});
         },
         "a polygon needs 3 points, not 2"},
        {[&] {
             batch.polyline({{0, 0}}, 1.0f);
         },
         "a polyline needs 2 points, not 1"}};
    for (const auto& [action, message] : refused) {
        try {
            action();
            ADD_FAILURE() << "nothing thrown for " << message;
        } catch (const std::invalid_argument& error) {
            // The whole message is compared, so the wording and the way numbers are printed are
            // part of what is tested.
            EXPECT_EQ(error.what(), message);
        }
    }
    // Still only the circle: a refused call must not leave part of its shape behind.
    EXPECT_EQ(batch.size(), 1u);
}

// Sprites and shapes of a sprite batch, each a solid rectangle: the one colour of each sampled
// pixel says which was drawn last there.
struct Placed {
    Rgba colour;
    glm::vec2 low, size;
    float depth = 0.0f;
    ShapeStyle::Space space = ShapeStyle::Space::World;
};

struct Sample {
    int x, y;
    Rgba colour;
};

struct AmongCase {
    const char* name;
    std::vector<Placed> sprites, shapes;
    std::vector<Sample> samples;
    // Sprites out of view whose keys fall between every other's, so that the culled draw's
    // ranks are not the order's.
    bool crowd = false;
};

void PrintTo(const AmongCase& row, std::ostream* out) {
    *out << row.name;
}

// Clear is what draw() fills the target with, so it stands for a pixel that nothing covered.
const Rgba Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255},
    Yellow{255, 255, 0, 255}, Clear{0, 0, 0, 0};

class ShapeBatchAmongSprites : public test::GlTest {
protected:
    void SetUp() override {
        m_target.bind();
        glViewport(0, 0, Side, Side);
    }
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        test::GlTest::TearDown();
    }

    /// A sprite of one of the atlas's colours over `placed`.
    Sprite sprite(const Placed& placed) const {
        Sprite made;
        made.position = placed.low;
        made.size = placed.size;
        made.depth = placed.depth;
        // The atlas holds two colours only, so a sprite asked for in any colour but Red turns out
        // blue.
        made.rect = m_atlas.rect(placed.colour == Red ? "red" : "blue");
        return made;
    }

    static void add(ShapeBatch& shapes, const Placed& placed) {
        // Dividing by 255 turns the byte channels into the 0 to 1 of a style's colour, so the
        // result matches the bytes read back.
        shapes.rectangle(placed.low, placed.size,
                         {.colour = glm::vec4(placed.colour[0], placed.colour[1], placed.colour[2],
                                              placed.colour[3]) /
                                    255.0f,
                          .space = placed.space,
                          .depth = placed.depth});
    }

    // Binds and clears the target each time, so a sample shows only the latest draw, and a test
    // may draw as often as it likes.
    void draw(const DrawGroup& group) const {
        m_target.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_renderer.render(test::window(), group, {});
    }

    static TextureBuffer colour(const Rgba& rgba) {
        return TextureBuffer(1, 1, rgba.data(), GL_RGBA);
    }

    const Atlas m_atlas{{{"red", colour(Red)}, {"blue", colour(Blue)}}};
    const Renderer m_renderer{static_cast<float>(Side), static_cast<float>(Side)};
    const FrameBuffer m_target{Side, Side};
};

class ShapeBatchAmongSpritesOrder : public ShapeBatchAmongSprites,
                                    public testing::WithParamInterface<AmongCase> {};

TEST_P(ShapeBatchAmongSpritesOrder, CoversWhatIsBehindAndIsHiddenByWhatIsInFront) {
    const AmongCase& row = GetParam();
    SpriteBatch batch(m_atlas);
    for (const Placed& placed : row.sprites) {
        batch.add(sprite(placed));
    }
    if (row.crowd) {
        // Adds 72 sprites, red and blue in turn, whose y values lie 2.5 apart from -20 to 157.5.
        // At x around -5000 and 5000 they are far outside the 128 units in view, yet take places
        // in the order between the visible ones.
        for (float y = -20.0f; y < 160.0f; y += 5.0f) {
            batch.add(sprite({Red, {-5000.0f, y}, {10.0f, 10.0f}}));
            batch.add(sprite({Blue, {5000.0f, y + 2.5f}, {10.0f, 10.0f}}));
        }
    }
    // Shapes are added after all the sprites, so a shape behind a sprite can only come from the
    // ordering and not from the order of adding.
    for (const Placed& placed : row.shapes) {
        add(batch.shapes(), placed);
    }
    draw(batch);
    for (const Sample& sample : row.samples) {
        EXPECT_EQ(pixel(sample.x, sample.y), sample.colour) << sample.x << ", " << sample.y;
    }
}

// Red over (20, 40) to (80, 100) is behind blue over (50, 10) to (110, 70); the green shape over
// (30, 25) to (90, 85) stands between them by y.
const std::vector<Placed> Overlapping = {{Red, {20, 40}, {60, 60}}, {Blue, {50, 10}, {60, 60}}};
// At (60, 60) all three overlap and blue, lowest in y, wins. (35, 80) has green over red without
// blue; the other three points lie in one rectangle each and show that it was drawn at all.
const std::vector<Sample> Between = {
    {35, 80, Green}, {60, 60, Blue}, {25, 95, Red}, {100, 20, Blue}, {85, 80, Green}};

// In ByDepthFirst green has the lowest y and would cover the others by y alone, yet at (60, 55),
// where all three meet, blue must show. In ScreenShapesOverEverySprite the yellow world shape of
// depth 5 stays behind red at (25, 95), while the green one, rows 60 to 70 from the top, covers
// blue.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeBatchAmongSpritesOrder,
    testing::Values(
        AmongCase{
            "BetweenTwoOverlappingSprites", Overlapping, {{Green, {30, 25}, {60, 60}}}, Between},
        AmongCase{"BetweenSpritesCulledOnesFallAmong",
                  Overlapping,
                  {{Green, {30, 25}, {60, 60}}},
                  Between,
                  true},
        // Red's depth 2 puts it behind the green shape's 1 and blue's 0, whatever their y.
        AmongCase{"ByDepthFirst",
                  {{Red, {20, 10}, {60, 60}, 2.0f}, {Blue, {50, 50}, {60, 60}, 0.0f}},
                  {{Green, {30, 0}, {60, 60}, 1.0f}},
                  {{35, 30, Green}, {60, 55, Blue}, {25, 65, Red}, {85, 5, Green}}},
        // At the sprites' own key, after both of them; each shape at its own rank.
        AmongCase{"AfterTheSpritesOfItsKeyAndInRanks",
                  {{Red, {20, 20}, {60, 60}}, {Blue, {20, 20}, {30, 30}}},
                  {{Green, {20, 20}, {20, 20}}, {Yellow, {70, 70}, {30, 30}}},
                  {{25, 25, Green}, {45, 45, Blue}, {75, 75, Red}, {90, 90, Yellow}}},
        AmongCase{
            "BehindAndInFrontOfEverySprite",
            Overlapping,
            {{Green, {0, 45}, {128, 83}}, {Yellow, {0, 0}, {30, 128}}},
            {{60, 60, Blue}, {35, 95, Red}, {25, 95, Yellow}, {90, 120, Green}, {10, 20, Yellow}}},
        AmongCase{"ScreenShapesOverEverySprite",
                  Overlapping,
                  {{Green, {55, 60}, {10, 10}, 0.0f, ShapeStyle::Space::Screen},
                   {Yellow, {0, 0}, {30, 128}, 5.0f}},
                  {{60, Side - 65, Green}, {60, 40, Blue}, {25, 95, Red}, {10, 60, Yellow}}},
        AmongCase{"WithNoSpriteInView",
                  {{Red, {-500, 20}, {60, 60}}},
                  {{Green, {30, 25}, {60, 60}}},
                  {{35, 30, Green}, {10, 10, Clear}}}),
    test::caseName<AmongCase>);

// The merge is found again when shapes come to a batch drawn before, when only the shapes
// change, and when only a sprite moves.
TEST_F(ShapeBatchAmongSprites, FollowsEditsOfTheShapesAndOfTheSprites) {
    SpriteBatch batch(m_atlas);
    batch.add(sprite(Overlapping[0]));
    const SpriteId front = batch.add(sprite(Overlapping[1]));
    // Draws once with no shapes, so that the ones added next come to a batch that has already been
    // drawn.
    draw(batch);
    add(batch.shapes(), {Green, {30, 25}, {60, 60}});
    draw(batch);
    EXPECT_EQ(pixel(60, 60), Blue);
    EXPECT_EQ(pixel(35, 80), Green);

    batch.shapes().clear();
    // y 5 is below blue's 10 and red's 40, so green now covers the pixel where blue showed before.
    add(batch.shapes(), {Green, {30, 5}, {60, 60}}); // in front of both now
    draw(batch);
    EXPECT_EQ(pixel(60, 60), Green);

    Sprite moved = batch.get(front);
    // Moves blue in front of green's 5 without touching the shapes. It now ends at y 60, so the
    // sample goes down from (60, 60) to (60, 50).
    moved.position.y = 0.0f;
    batch.set(front, moved);
    draw(batch);
    EXPECT_EQ(pixel(60, 50), Blue);

    batch.shapes().clear();
    draw(batch);
    EXPECT_EQ(pixel(60, 50), Blue);
    // Green covered red here in the first draw with shapes; with the shapes cleared, red shows
    // again.
    EXPECT_EQ(pixel(35, 80), Red);
}

// Global because OpenGL's function pointers are plain functions with no argument that could carry
// a counter.
std::size_t drawCalls = 0;
PFNGLDRAWARRAYSINSTANCEDPROC realDrawArraysInstanced = nullptr;
PFNGLDRAWELEMENTSINSTANCEDPROC realDrawElementsInstanced = nullptr;

// The signature and GLAPIENTRY must match GLEW's pointer type, as the calling convention is part
// of it on Windows.
void GLAPIENTRY countDrawArraysInstanced(GLenum mode, GLint first, GLsizei count,
                                         GLsizei instances) {
    ++drawCalls;
    // Passes the call on, so counted draws still reach the target.
    realDrawArraysInstanced(mode, first, count, instances);
}
void GLAPIENTRY countDrawElementsInstanced(GLenum mode, GLsizei count, GLenum type,
                                           const void* indices, GLsizei instances) {
    ++drawCalls;
    realDrawElementsInstanced(mode, count, type, indices, instances);
}

/// Counts the draw calls while alive.
struct DrawCounter {
    // GLEW keeps these entry points in assignable pointers, which must be loaded before they are
    // saved here. Only one counter may be alive at a time: a second would save the counting
    // functions as the real ones, and they would call themselves without end.
    DrawCounter() {
        realDrawArraysInstanced = glDrawArraysInstanced;
        realDrawElementsInstanced = glDrawElementsInstanced;
        glDrawArraysInstanced = countDrawArraysInstanced;
        glDrawElementsInstanced = countDrawElementsInstanced;
    }
    // Puts the real functions back, also when a test leaves early.
    ~DrawCounter() {
        glDrawArraysInstanced = realDrawArraysInstanced;
        glDrawElementsInstanced = realDrawElementsInstanced;
    }
    DrawCounter(const DrawCounter&) = delete;
    DrawCounter& operator=(const DrawCounter&) = delete;
};

// A run of sprites is one call and so is a run of shapes: shapes before or after every sprite,
// or several between the same two, leave the sprites one call.
TEST_F(ShapeBatchAmongSprites, DrawARunOfSpritesAndARunOfShapesInOneCallEach) {
    struct Row {
        std::vector<Placed> shapes;
        std::size_t calls;
    };
    // Its y of 110 is above red's 40 and so puts it behind both sprites; `between` has 25, between
    // 40 and 10, and `front` has 0.
    const Placed behind{Green, {0, 110}, {10, 10}};
    const Placed between{Green, {30, 25}, {60, 60}};
    const Placed front{Yellow, {0, 0}, {10, 10}};
    // The calls follow the runs in drawing order. With {between} that is red, green, blue: 3. With
    // {behind, front} the sprites stay together between two shapes: 3 again. In the last row the
    // two equal shapes share a run: red, both greens, blue, yellow make 4.
    const std::vector<Row> rows = {{{}, 1},
                                   {{front}, 2},
                                   {{behind, front}, 3},
                                   {{between}, 3},
                                   {{between, between, front}, 4}};
    const DrawCounter counter;
    for (const Row& row : rows) {
        // A new batch for each row, so no shapes or order carry over from the row before.
        SpriteBatch batch(m_atlas);
        batch.add(sprite(Overlapping[0]));
        batch.add(sprite(Overlapping[1]));
        for (const Placed& placed : row.shapes) {
            add(batch.shapes(), placed);
        }
        // Reset just before drawing, so calls made while the batch was being filled don't count.
        drawCalls = 0;
        draw(batch);
        EXPECT_EQ(drawCalls, row.calls) << row.shapes.size() << " shapes";
    }
}

// A batch that moves takes its shapes along; the shape batch drawn alone still draws them all.
TEST_F(ShapeBatchAmongSprites, MoveWithTheirBatch) {
    SpriteBatch batch(m_atlas);
    batch.add(sprite(Overlapping[0]));
    batch.add(sprite(Overlapping[1]));
    add(batch.shapes(), {Green, {30, 25}, {60, 60}});
    // Only the new batch is drawn, and the samples are those of the unmoved case, so sprites,
    // shapes and their order must all have come along.
    const SpriteBatch moved(std::move(batch));
    draw(moved);
    for (const Sample& sample : Between) {
        EXPECT_EQ(pixel(sample.x, sample.y), sample.colour) << sample.x << ", " << sample.y;
    }
}

} // namespace
} // namespace kelo
