/*
 * Drives a GraphicEngine on the test window through pushes, moves and destructions, then checks
 * two things: which keys the engine still holds and which colour the window's centre shows. Each
 * row is a lambda that owns its engine, renderers and groups, so the declaration order and the
 * inner blocks decide which of them dies first. The helpers build content of one opaque colour
 * over the whole view, so a single centre pixel tells which group lies on top. Images outlive a
 * row's groups, and the fixture restores the window's state after each case.
 */
#include <kelo/engine/Registered.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Layer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/map/TiledScene.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelo {
namespace {

using test::Rgba;

// These types are held by value in vectors and structs. A growing std::vector moves its elements
// when their move cannot throw; a copyable type whose move could throw would be copied instead,
// and the copy would not be the object that was pushed.
static_assert(std::is_nothrow_move_constructible_v<SpriteBatch> &&
              std::is_nothrow_move_assignable_v<SpriteBatch>);
static_assert(std::is_nothrow_move_constructible_v<ImageGroup> &&
              std::is_nothrow_move_assignable_v<ImageGroup>);
static_assert(std::is_nothrow_move_constructible_v<TiledScene> &&
              std::is_nothrow_move_assignable_v<TiledScene>);
static_assert(std::is_nothrow_move_constructible_v<Atlas> &&
              std::is_nothrow_move_assignable_v<Atlas>);
static_assert(std::is_nothrow_move_constructible_v<Renderer> &&
              std::is_nothrow_move_assignable_v<Renderer>);
static_assert(std::is_nothrow_move_constructible_v<GraphicEngine> &&
              std::is_nothrow_move_assignable_v<GraphicEngine>);

// Alpha is 255 throughout, so the topmost group hides what lies under it and the pixel read is one
// of these values, not a blend.
const Rgba Red{255, 0, 0, 255}, Green{0, 255, 0, 255}, Blue{0, 0, 255, 255};
// What the rows expect at the centre when no held group draws there.
const Rgba Sky{135, 170, 255, 255};

/// A batch of one sprite of `colour` over the whole 360 × 360 view, returned filled.
SpriteBatch batch(const Rgba& colour) {
    // Ends with this function while the batch lives on, so the rows also need a batch to draw
    // without the Atlas object it was made from.
    const Atlas atlas({{"colour", TextureBuffer(1, 1, colour.data(), GL_RGBA)}});
    SpriteBatch made(atlas);
    Sprite sprite;
    sprite.size = {360.0f, 360.0f};
    // The atlas has one entry, so its index is 0. Its single texel is stretched over the sprite's
    // 360 × 360 units.
    sprite.rect = atlas.rect(0);
    made.add(sprite);
    return made;
}

/// What a game keeps of a level: its own atlas, batch and renderer, by value.
struct Level {
    // With no special members declared, the struct moves member by member in this order and
    // destroys them in reverse: the renderer first, then the batch, then the atlas.
    Atlas atlas;
    SpriteBatch batch;
    Renderer renderer;
};

Level makeLevel(const Rgba& colour) {
    // The batch comes from batch(), which builds an atlas of its own; it is not made from the
    // atlas stored beside it.
    Level made{Atlas({{"colour", TextureBuffer(1, 1, colour.data(), GL_RGBA)}}), batch(colour),
               Renderer(360.0f, 360.0f)};
    return made;
}

/// A map of one 360 × 360 cell and no layer: its scene is one batch of its background colour.
TiledScene level(const std::string& background) {
    // The colour goes in as the attribute's text, such as "#ff0000". The map element closes
    // itself, so there are no tilesets or layers to load.
    std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="orthogonal" renderorder="right-down" width="1" height="1"
     tilewidth="360" tileheight="360" infinite="0" backgroundcolor=")" +
                       background + R"("/>)";
    TiledMap map;
    // The callback ignores the path it is given and returns the text above, so the name needs no
    // file behind it.
    map.load("level.tmx", [&](const std::filesystem::path&) { return text; });
    // The map ends here and the scene is drawn later, so the scene must not depend on the TiledMap
    // object.
    return TiledScene(map);
}

/// A renderer whose view shows a scene's one cell, (0, -360) to (360, 0), over the window.
Renderer sceneRenderer() {
    Renderer renderer(360.0f, 360.0f);
    // Moves the view's lower edge from 0 to -360, so the centre pixel (180, 180) looks at the
    // world point (180, -180), the middle of the cell.
    renderer.view().setPosition({0.0f, -360.0f});
    return renderer;
}

/// What the window shows at its centre after a step of `engine`. Two steps: after a resize, as
/// the test before may leave, llvmpipe keeps the back buffer across swaps from the second on.
Rgba shown(GraphicEngine& engine) {
    engine.step();
    engine.step();
    // glReadPixels reads the bound framebuffer, so the window's must be bound, whatever the steps
    // left bound.
    FrameBuffer::BindDefaultFrameBuffer();
    return test::pixel(180, 180);
}

/// The images of a sequence's groups, alive until its end.
struct Images {
    /// A group of one image of `colour` over the whole 360 × 360 view, returned filled.
    ImageGroup group(const Rgba& colour) {
        // The group is given the image itself, so its address must last. Growth of the vector
        // moves only the pointers, never the images. The reference to the new element is used
        // before the next emplace_back could invalidate it.
        auto& image = held.emplace_back(std::make_unique<Image>(test::plain(colour)));
        image->setSize({360.0f, 360.0f});
        ImageGroup made;
        made.add(*image);
        return made;
    }

    // Must outlive the groups made from it: the test body declares its Images before running the
    // row, whose locals are gone when it returns.
    std::vector<std::unique_ptr<Image>> held;
};

/// A sequence of pushes, destructions and moves, which checks what the engine holds and shows.
struct Sequence {
    std::string name;
    // Rows that need no image group leave the argument unnamed.
    std::function<void(Images&)> run;
};

// GoogleTest prints a parameter through this operator; without one it would print the object's raw
// bytes.
std::ostream& operator<<(std::ostream& out, const Sequence& row) {
    return out << row.name;
}

class Registrations : public test::GlTest {
protected:
    // Runs before the base's teardown, since the framebuffer binding and the viewport are context
    // state that would carry over into the next case.
    void TearDown() override {
        test::window().cancelClose();
        FrameBuffer::BindDefaultFrameBuffer();
        glViewport(0, 0, 360, 360);
        test::GlTest::TearDown();
    }
};

// Adds the row as parameter to the shared fixture, which the plain test at the end uses without
// one.
class RegistrationSequence : public Registrations, public testing::WithParamInterface<Sequence> {};

TEST_P(RegistrationSequence, LeavesNothingDanglingAndShowsWhatIsHeld) {
    Images images;
    // An ASSERT that fails inside a row returns from its lambda only. Nothing follows the call, so
    // the case ends there all the same.
    GetParam().run(images);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RegistrationSequence,
    testing::Values(Sequence{"ABatchDestroyedLeavesItsLayer",
                             [](Images&) {
                                 // Declared before the engine, so at the row's end the engine goes
                                 // first. Rows in which a renderer or group must go first use a
                                 // block or an optional.
                                 const Renderer renderer(360.0f, 360.0f);
                                 GraphicEngine engine(test::window());
                                 engine.push(0, renderer);
                                 {
                                     const SpriteBatch red = batch(Red);
                                     engine.push(0, 0, red);
                                     EXPECT_EQ(shown(engine), Red);
                                 }
                                 // Only the group's key is empty now; the layer stays, as its
                                 // renderer still lives. An empty layer leaves the sky showing.
                                 EXPECT_FALSE(engine.get(0, 0));
                                 EXPECT_TRUE(engine.get(0));
                                 EXPECT_EQ(shown(engine), Sky);
                             }},
                    Sequence{"AGroupHeldUnderTwoKeysAndByTwoEnginesLeavesThemAll",
                             [](Images& images) {
                                 const Renderer renderer(360.0f, 360.0f);
                                 GraphicEngine first(test::window()), second(test::window());
                                 first.push(0, renderer);
                                 first.push(1, renderer);
                                 second.push(0, renderer);
                                 const SpriteBatch blue = batch(Blue);
                                 // Lies at key 0 of layer 1, under the green group pushed to key 1
                                 // of the same layer, so it shows only once green has gone.
                                 first.push(1, 0, blue);
                                 {
                                     const ImageGroup green = images.group(Green);
                                     // One group takes four places: keys 0 and 1 of layer 0, key 1
                                     // of layer 1, and key 3 in the other engine. Its destruction
                                     // has to clear each of them.
                                     first.push(0, 0, green);
                                     first.push(0, 1, green);
                                     first.push(1, 1, green);
                                     second.push(0, 3, green);
                                     EXPECT_EQ(shown(first), Green);
                                 }
                                 EXPECT_FALSE(first.get(0, 0) || first.get(0, 1) ||
                                              first.get(1, 1) || second.get(0, 3));
                                 EXPECT_EQ(shown(first), Blue);
                                 // Green was all this engine held, so its remaining layer draws
                                 // nothing.
                                 EXPECT_EQ(shown(second), Sky);
                             }},
                    Sequence{"ARenderersDestructionTakesItsLayersOutOfTheEngine",
                             [](Images&) {
                                 const Renderer kept(360.0f, 360.0f);
                                 const SpriteBatch red = batch(Red), green = batch(Green);
                                 GraphicEngine engine(test::window());
                                 engine.push(0, kept);
                                 engine.push(0, 0, red);
                                 {
                                     // One renderer serves layers 1 and 2, and both must leave
                                     // with it. The green batch outlives the block, so its layer's
                                     // removal cannot come from the group's end.
                                     const Renderer gone(360.0f, 360.0f);
                                     engine.push(1, gone);
                                     engine.push(2, gone);
                                     engine.push(1, 0, green);
                                     EXPECT_EQ(shown(engine), Green);
                                 }
                                 EXPECT_FALSE(engine.get(1) || engine.get(2));
                                 EXPECT_TRUE(engine.get(0, 0));
                                 // Layer 1 covered layer 0 with green; with layer 1 out, the red
                                 // group beneath shows again.
                                 EXPECT_EQ(shown(engine), Red);
                             }},
                    Sequence{"AMovedBatchIsHeldAtItsNewAddress",
                             [](Images&) {
                                 const Renderer renderer(360.0f, 360.0f);
                                 GraphicEngine engine(test::window());
                                 engine.push(0, renderer);
                                 // The optional lets the row end the source's life at a chosen
                                 // point, before the engine is asked again.
                                 std::optional<SpriteBatch> source(batch(Green));
                                 engine.push(0, 0, *source);
                                 const SpriteBatch moved = std::move(*source);
                                 // Destroys the moved-from batch. That must not remove the key,
                                 // which by now belongs to the new object.
                                 source.reset();
                                 // Fatal on failure, because the next line dereferences the
                                 // result.
                                 ASSERT_TRUE(engine.get(0, 0));
                                 // Compares addresses, not contents: the engine has to refer to
                                 // this very object.
                                 EXPECT_EQ(&engine.get(0, 0)->get(), &moved);
                                 EXPECT_EQ(shown(engine), Green);
                             }},
                    Sequence{"ALevelStructMovedWithItsBatchAndRendererStaysShown",
                             [](Images&) {
                                 GraphicEngine engine(test::window());
                                 std::optional<Level> first = makeLevel(Red);
                                 engine.push(0, first->renderer);
                                 engine.push(0, 0, first->batch);
                                 // Moves the atlas, the batch and the renderer in turn. Both the
                                 // layer's renderer and its group change address, and the engine
                                 // must follow both.
                                 Level kept = std::move(*first);
                                 first.reset();
                                 ASSERT_TRUE(engine.get(0, 0));
                                 EXPECT_EQ(&engine.get(0, 0)->get(), &kept.batch);
                                 EXPECT_EQ(shown(engine), Red);
                                 // Assigning over the level replaces the pushed renderer and batch
                                 // by ones that were never pushed. Layer 0 therefore goes and the
                                 // sky shows, although a blue batch now sits in the struct.
                                 kept = makeLevel(Blue);
                                 EXPECT_FALSE(engine.get(0));
                                 EXPECT_EQ(shown(engine), Sky);
                             }},
                    Sequence{"AMoveAssignedGroupLeavesItsKeysAndTakesTheOthers",
                             [](Images& images) {
                                 const Renderer renderer(360.0f, 360.0f);
                                 GraphicEngine engine(test::window());
                                 engine.push(0, renderer);
                                 ImageGroup target = images.group(Red);
                                 engine.push(0, 0, target);
                                 {
                                     ImageGroup blue = images.group(Blue);
                                     engine.push(0, 1, blue);
                                     // The target gives up key 0, where it was red, and takes over
                                     // key 1 from the source. The source is destroyed at the end
                                     // of the block and must not take key 1 along.
                                     target = std::move(blue);
                                 }
                                 EXPECT_FALSE(engine.get(0, 0));
                                 ASSERT_TRUE(engine.get(0, 1));
                                 EXPECT_EQ(&engine.get(0, 1)->get(), &target);
                                 // The assignment replaces the images rather than appending: one
                                 // red image before, one blue after.
                                 EXPECT_EQ(target.size(), 1u);
                                 EXPECT_EQ(shown(engine), Blue);
                             }},
                    Sequence{"BatchesAndGroupsInGrowingVectorsStayHeld",
                             [](Images& images) {
                                 const Renderer renderer(360.0f, 360.0f);
                                 GraphicEngine engine(test::window());
                                 engine.push(0, renderer);
                                 std::vector<SpriteBatch> batches;
                                 std::vector<ImageGroup> groups;
                                 batches.push_back(batch(Red));
                                 groups.push_back(images.group(Blue));
                                 engine.push(0, 0, batches.front());
                                 engine.push(0, 1, groups.front());
                                 // Growing from 1 to 21 elements makes the vectors reallocate,
                                 // which moves the two pushed front elements to new storage. The
                                 // green ones are never pushed, so green must not appear.
                                 for (int i = 0; i < 20; ++i) {
                                     batches.push_back(batch(Green));
                                     groups.push_back(images.group(Green));
                                 }
                                 EXPECT_EQ(&engine.get(0, 0)->get(), &batches.front());
                                 EXPECT_EQ(&engine.get(0, 1)->get(), &groups.front());
                                 EXPECT_EQ(shown(engine), Blue);
                                 // Erasing the front assigns each later element one place down and
                                 // destroys the last. The blue group is thus overwritten by a
                                 // green one that holds no key, so key 1 empties though an object
                                 // still lives at that address. Red at key 0 is left to show.
                                 groups.erase(groups.begin());
                                 EXPECT_FALSE(engine.get(0, 1));
                                 EXPECT_EQ(shown(engine), Red);
                             }},
                    Sequence{"RenderersInAGrowingVectorStayTheLayers",
                             [](Images&) {
                                 const SpriteBatch red = batch(Red);
                                 std::vector<Renderer> renderers;
                                 renderers.emplace_back(360.0f, 360.0f);
                                 GraphicEngine engine(test::window());
                                 engine.push(0, renderers.front());
                                 engine.push(0, 0, red);
                                 // Reallocates the vector under the pushed renderer; the added
                                 // ones belong to no layer.
                                 for (int i = 0; i < 20; ++i) {
                                     renderers.emplace_back(1.0f, 1.0f);
                                 }
                                 // The layer draws through the renderer at its new address: moved
                                 // away, its view no longer covers the sprite.
                                 renderers.front().view().setPosition({360.0f, 0.0f});
                                 EXPECT_EQ(shown(engine), Sky);
                                 // At x = 360 the view spanned 360 to 720, beside the sprite's 0
                                 // to 360. Back at the origin it covers the sprite again, which
                                 // shows that the layer had kept its group all along.
                                 renderers.front().view().setPosition({0.0f, 0.0f});
                                 EXPECT_EQ(shown(engine), Red);
                                 renderers.clear();
                                 EXPECT_FALSE(engine.get(0));
                             }},
                    Sequence{"AMoveAssignedRendererDropsItsLayersAndTakesTheOthers",
                             [](Images&) {
                                 const SpriteBatch red = batch(Red), blue = batch(Blue);
                                 Renderer target(360.0f, 360.0f);
                                 GraphicEngine engine(test::window());
                                 engine.push(0, target);
                                 engine.push(0, 0, red);
                                 {
                                     Renderer other(360.0f, 360.0f);
                                     engine.push(1, other);
                                     engine.push(1, 0, blue);
                                     // The target's own layer 0 leaves the engine together with
                                     // its red group, and layer 1 now draws through the target.
                                     // The end of the moved-from renderer must leave layer 1 in
                                     // place.
                                     target = std::move(other);
                                 }
                                 EXPECT_FALSE(engine.get(0));
                                 ASSERT_TRUE(engine.get(1, 0));
                                 EXPECT_EQ(shown(engine), Blue);
                             }},
                    Sequence{"AnEngineDestroyedFirstLeavesItsGroupsAndRenderersUsable",
                             [](Images& images) {
                                 const Renderer renderer(360.0f, 360.0f);
                                 const SpriteBatch red = batch(Red);
                                 const ImageGroup green = images.group(Green);
                                 {
                                     // The engine ends here before everything pushed to it, so the
                                     // groups and the renderer must forget it without being
                                     // destroyed themselves.
                                     GraphicEngine engine(test::window());
                                     engine.push(0, renderer);
                                     engine.push(0, 0, green);
                                     engine.push(0, 1, red);
                                     EXPECT_EQ(shown(engine), Red);
                                 }
                                 GraphicEngine next(test::window());
                                 // The same objects go into a new engine with the keys swapped.
                                 // Red was on top at key 1 before; now green is, so nothing of the
                                 // first order remains.
                                 next.push(0, renderer);
                                 next.push(0, 0, red);
                                 next.push(0, 1, green);
                                 EXPECT_EQ(shown(next), Green);
                             }},
                    Sequence{
                        "AMovedEngineIsTheOneItsLayersLeave",
                        [](Images&) {
                            const SpriteBatch red = batch(Red), green = batch(Green);
                            const Renderer kept(360.0f, 360.0f);
                            std::vector<GraphicEngine> engines;
                            // Held in an optional so that it can be destroyed after the engine has
                            // moved.
                            std::optional<Renderer> gone(std::in_place, 360.0f, 360.0f);
                            {
                                GraphicEngine engine(test::window());
                                engine.push(0, kept);
                                engine.push(0, 0, red);
                                engine.push(1, *gone);
                                engine.push(1, 0, green);
                                engines.push_back(std::move(engine));
                                // The moved-from engine steps no more.
                                engine.step(); // NOLINT(bugprone-use-after-move): what is tested
                            }
                            // Adding a second engine can reallocate the vector and move the first
                            // one again, with its layers.
                            engines.emplace_back(test::window());
                            EXPECT_EQ(shown(engines.front()), Green);
                            // The renderer's end has to reach the engine at its present address:
                            // layer 1 leaves, and the red group in layer 0 shows.
                            gone.reset();
                            EXPECT_FALSE(engines.front().get(1));
                            EXPECT_EQ(shown(engines.front()), Red);

                            GraphicEngine assigned(test::window());
                            // Gives the target an empty layer 0 of its own before the assignment,
                            // so finding a group at key 0 afterwards proves that the source's
                            // layers replaced it.
                            assigned.push(0, kept);
                            assigned = std::move(engines.front());
                            EXPECT_TRUE(assigned.get(0, 0));
                            EXPECT_EQ(shown(assigned), Red);
                        }},
                    Sequence{"ALevelSwitchTakesTheOldLevelOutAndThePushedOneShows",
                             [](Images&) {
                                 const Renderer renderer = sceneRenderer();
                                 GraphicEngine engine(test::window());
                                 engine.push(0, renderer);
                                 auto scene = std::make_unique<TiledScene>(level("#ff0000"));
                                 scene->push(engine, 0);
                                 EXPECT_EQ(shown(engine), Red);
                                 *scene = level("#0000ff");
                                 // The assignment ended the old scene's batch, and the new scene
                                 // was not pushed yet. It shows only after its own push below.
                                 EXPECT_FALSE(engine.get(0, 0));
                                 EXPECT_EQ(shown(engine), Sky);
                                 scene->push(engine, 0);
                                 EXPECT_EQ(shown(engine), Blue);
                                 // No push follows this move: the pushed batch has to stay held at
                                 // its new address, even after the old scene is destroyed.
                                 const TiledScene moved = std::move(*scene);
                                 scene.reset();
                                 EXPECT_EQ(shown(engine), Blue);
                             }}),
    test::caseName<Sequence>);

// A layer no engine holds outlives its renderer: it draws nothing more, and its groups leave it
// as they go.
TEST_F(Registrations, ALayerWithoutAnEngineDrawsNothingOnceItsRendererHasGone) {
    // Both are optionals so that the renderer can go first and the batch second, while the layer
    // outlives them.
    std::optional<Renderer> renderer(std::in_place, 360.0f, 360.0f);
    std::optional<SpriteBatch> red(batch(Red));
    Layer layer(*renderer);
    layer.push(0, *red);
    renderer.reset();
    layer.draw(test::window(), {});
    // The centre still reads as zero, so the red sprite was not drawn.
    EXPECT_EQ(test::pixel(180, 180), (Rgba{0, 0, 0, 0}));
    red.reset();
    // The batch removed itself from the layer even though the layer's renderer was already gone.
    EXPECT_TRUE(layer.empty());
}

} // namespace
} // namespace kelo
