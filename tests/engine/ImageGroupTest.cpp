/*
 * Checks ImageGroup from two sides: by the draw calls it makes and by the pixels they leave. The
 * fixture swaps the loader's instanced draw pointer for a recorder, which notes textures, slots
 * and translations through globals and then forwards to the real call. Batch tests compare those
 * records, while lifetime tests read the recorded translations to learn which images a group still
 * draws, and in what order, after moves, copies and destruction. Others render into a framebuffer
 * and probe pixels for order, depth, mirroring and picking.
 */
#include <kelo/engine/ImageGroup.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <array>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace kelo {
namespace {

using test::pixel;
using test::plain;
using test::Rgba;

/// One instanced draw call as OpenGL saw it.
struct Batch {
    std::vector<GLuint> units; ///< the textures on units 0, 1, ... as far as the test asks
    std::vector<int> slots;    ///< uTextures of each instance
    bool operator==(const Batch&) const = default;
};

void PrintTo(const Batch& batch, std::ostream* out) {
    *out << "units";
    for (const GLuint unit : batch.units) {
        *out << ' ' << unit;
    }
    *out << ", " << batch.slots.size() << " slots";
    for (const int slot : batch.slots) {
        *out << ' ' << slot;
    }
}

// The recorder has to be a plain function to fit the loader's pointer and so can capture nothing.
// It reaches the running test's vectors through these globals, which are null outside SetUp and
// TearDown.
std::vector<Batch>* recorded = nullptr;
std::vector<glm::vec3>* placed = nullptr; // each instance's translation, in drawing order
// At 0 no unit is noted. The batch test sets it to 8, and the value stays for later tests, which
// look at slots and places but not at units.
std::size_t unitsToRecord = 0;
PFNGLDRAWARRAYSINSTANCEDPROC realDrawArraysInstanced = nullptr;

// Stands in for the loader's entry point: notes the bound textures and the instances' slots,
// then draws.
void GLAPIENTRY recordDrawArraysInstanced(GLenum mode, GLint first, GLsizei count,
                                          GLsizei instances) {
    Batch batch;
    // Asked before the draw is forwarded, so these are the textures the call is about to sample.
    for (unsigned int unit = 0; unit < unitsToRecord; ++unit) {
        batch.units.push_back(test::boundTexture(unit));
    }
    const GLuint program = test::binding(GL_CURRENT_PROGRAM);
    for (GLsizei i = 0; i < instances; ++i) {
        const std::string name = "uTextures[" + std::to_string(i) + "]";
        // Stays at -1 if the program has no such uniform, since a failed query writes nothing; -1
        // matches no expected slot.
        GLint slot = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), &slot);
        batch.slots.push_back(slot);
        glm::mat4 model(0.0f);
        const std::string modelName = "uModel[" + std::to_string(i) + "]";
        glGetUniformfv(static_cast<GLuint>(program),
                       glGetUniformLocation(static_cast<GLuint>(program), modelName.c_str()),
                       &model[0][0]);
        // The last column of a column-major model matrix is the translation, that is the image's
        // position with its depth as z.
        placed->push_back(glm::vec3(model[3]));
    }
    recorded->push_back(batch);
    // Forwarded last, so that the tests which read pixels still get their picture while the
    // recorder is in place.
    realDrawArraysInstanced(mode, first, count, instances);
}

class ImageGroupTest : public test::GlTest {
protected:
    void SetUp() override {
        // Saved before the pointer is replaced: the other way round the recorder would forward to
        // itself without end.
        realDrawArraysInstanced = glDrawArraysInstanced;
        glDrawArraysInstanced = recordDrawArraysInstanced;
        recorded = &m_batches;
        placed = &m_places;
    }

    void TearDown() override {
        // The real entry point comes back before the globals turn null, because the recorder
        // dereferences them without a check.
        glDrawArraysInstanced = realDrawArraysInstanced;
        recorded = nullptr;
        placed = nullptr;
        FrameBuffer::BindDefaultFrameBuffer();
        test::GlTest::TearDown();
    }

    /// An image on `texture` that comes `rank`-th in the drawing order.
    Image& image(const Texture& texture, int rank) {
        // Each image has its own allocation, so the reference returned stays good, and the image
        // keeps its address, while the vector grows.
        auto& made = m_images.emplace_back(std::make_unique<Image>(texture));
        // Lower images are nearer and drawn later, hence the minus: rank 0 stands at y = 0, rank 1
        // at -1, rank 8 at -8.
        made->setPosition({0.0f, static_cast<float>(-rank)});
        return *made;
    }

    std::vector<Batch> m_batches;
    std::vector<glm::vec3> m_places;
    // Belongs to the fixture, so these images outlive a group that is local to a test body.
    std::vector<std::unique_ptr<Image>> m_images;
    const View m_view{0.0f, 0.0f, 360.0f, 360.0f, -10.0f, 10.0f};
};

// Textures are named here by their index among those the test makes. The test body translates the
// indices to OpenGL names, which are not known when the cases are written down.
struct BatchCase {
    const char* name;
    int textures;                        // distinct textures made
    std::vector<int> pictures;           // the texture of each image, in drawing order
    std::vector<std::vector<int>> units; // per draw call, the texture expected on each unit
    std::vector<std::vector<int>> slots; // per draw call, the slot of each instance
};

void PrintTo(const BatchCase& batch, std::ostream* out) {
    *out << batch.name;
}

std::vector<int> repeat(std::size_t count, int value) {
    return std::vector<int>(count, value);
}

// The end is left out: upTo(8) is 0 to 7, one texture for each of eight units.
std::vector<int> upTo(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(i);
    }
    return values;
}

// `front` is taken by value and extended, so join(upTo(8), {3}) gives 0 to 7 and then 3.
std::vector<int> join(std::vector<int> front, const std::vector<int>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

class ImageGroupBatches : public ImageGroupTest, public testing::WithParamInterface<BatchCase> {};

// Adds the images in drawing order, records one draw and compares it with the expected calls.
// Texture order on the units and slot order among the instances both count, so a batch that is
// merely equivalent fails.
TEST_P(ImageGroupBatches, DrawsRunsOfAtMost124ImagesOn8TexturesPerCall) {
    const BatchCase& param = GetParam();
    std::vector<Texture> textures;
    for (int i = 0; i < param.textures; ++i) {
        // The colour plays no part in the comparison; what tells the textures apart is their
        // OpenGL name.
        textures.push_back(plain({static_cast<unsigned char>(i), 0, 0, 255}));
    }
    ImageGroup group;
    for (std::size_t rank = 0; rank < param.pictures.size(); ++rank) {
        // Every image holds a copy of its texture: one name is one texture however many copies.
        group.add(image(textures[static_cast<std::size_t>(param.pictures[rank])],
                        static_cast<int>(rank)));
    }
    // Must be set before the draw, as the recorder reads it during the call.
    unitsToRecord = 8;

    group.draw(test::window(), m_view, {});

    std::vector<Batch> expected;
    for (std::size_t call = 0; call < param.units.size(); ++call) {
        Batch batch{{}, param.slots[call]};
        for (const int picture : param.units[call]) {
            batch.units.push_back(textures[static_cast<std::size_t>(picture)].identifier());
        }
        expected.push_back(batch);
    }
    // Fatal on purpose: the loop below indexes the recorded calls by the expected ones.
    ASSERT_EQ(m_batches.size(), expected.size());
    for (std::size_t call = 0; call < expected.size(); ++call) {
        // Units beyond those the batch bound keep whatever they held.
        m_batches[call].units.resize(expected[call].units.size());
        EXPECT_EQ(m_batches[call], expected[call]) << "draw call " << call;
    }
}

// In the last case textures 0 to 7 fill the units, and the ninth image reuses slot 3. Texture 8
// then finds no unit free and opens a second call, where slots are given out anew: 8 gets slot 0
// and 3 gets slot 1. With 130 images on one texture it is the instance limit that splits them,
// into 124 and 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImageGroupBatches,
    testing::Values(
        BatchCase{"Empty", 1, {}, {}, {}},
        BatchCase{"NineTextures", 9, upTo(9), {upTo(8), {8}}, {upTo(8), {0}}},
        BatchCase{"OneTextureFor130Images",
                  1,
                  repeat(130, 0),
                  {{0}, {0}},
                  {repeat(124, 0), repeat(6, 0)}},
        BatchCase{
            "TwoTexturesAlternating", 2, {0, 1, 0, 1, 0, 1, 0}, {{0, 1}}, {{0, 1, 0, 1, 0, 1, 0}}},
        BatchCase{"KnownTextureAfterEightJoinsTheBatch",
                  9,
                  join(upTo(8), {3, 8, 3}),
                  {upTo(8), {8, 3}},
                  {join(upTo(8), {3}), {0, 1}}}),
    test::caseName<BatchCase>);

// Four adds of three images. The repeated one counts once, while the two that share texture and
// position must both stay, so identity and not the sort key decides what is a duplicate.
TEST_F(ImageGroupTest, HoldsAnImageOnceAndDistinctImagesAtOnePlaceEach) {
    const Texture texture = plain({1, 2, 3, 255});
    ImageGroup group;
    Image& once = image(texture, 0);
    group.add(once);
    group.add(once);
    group.add(image(texture, 1));
    group.add(image(texture, 1));

    group.draw(test::window(), m_view, {});

    ASSERT_EQ(m_batches.size(), 1u);
    EXPECT_EQ(m_batches[0].slots.size(), 3u);
}

// B stands lower than A, so it is nearer and covers the overlap, until A moves below it: from the
// next draw on, A covers B, without being sorted by hand.
TEST_F(ImageGroupTest, DrawsEachImageWhereItStandsTheNearerOverTheFarther) {
    const Renderer renderer(360.0f, 360.0f);
    const FrameBuffer target(360, 360);
    glViewport(0, 0, 360, 360);
    Image a(plain({255, 0, 0, 255}));
    a.setPosition({100.0f, 120.0f});
    a.setSize({40.0f, 30.0f});
    Image b(plain({0, 0, 255, 255}));
    b.setPosition({120.0f, 100.0f});
    b.setSize({40.0f, 40.0f});
    ImageGroup group;
    group.add(a);
    group.add(b);
    // Clears first, so that each round shows this draw alone and nothing from the picture before.
    const auto drawn = [&] {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.render(test::window(), group, {});
    };

    // A covers x 100 to 139 and y 120 to 149, B covers x 120 to 159 and y 100 to 139. They overlap
    // around (130, 130), and the other probes sit on or just past their edges.
    drawn();
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};
    EXPECT_EQ(pixel(100, 120), red);
    EXPECT_EQ(pixel(139, 149), red);
    EXPECT_EQ(pixel(99, 120), none);
    EXPECT_EQ(pixel(100, 150), none);
    EXPECT_EQ(pixel(159, 100), blue);
    EXPECT_EQ(pixel(160, 100), none);
    EXPECT_EQ(pixel(130, 130), blue);

    // A now covers x 110 to 149 and y 90 to 119. The overlap moves to (130, 110), and A has the
    // lower y, so it must win there; (150, 130) lies in B alone.
    a.setPosition({110.0f, 90.0f});
    drawn();
    EXPECT_EQ(pixel(130, 110), red) << "drawn in its new place in the order";
    EXPECT_EQ(pixel(150, 130), blue);
    group.update(); // still allowed, and changes nothing
    drawn();
    EXPECT_EQ(pixel(130, 110), red);
    EXPECT_EQ(pixel(150, 130), blue);
}

TEST_F(ImageGroupTest, WithoutItsShadersThrows) {
    // The shaders are opened by a path relative to the working directory, so changing it hides
    // them. It applies to the whole process and is restored at the end.
    const std::filesystem::path home = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    EXPECT_THROW(ImageGroup(), std::runtime_error);
    std::filesystem::current_path(home);
}

// Another group's program is no excuse not to read the files.
TEST_F(ImageGroupTest, SharesOneProgramWithTheGroupsOfItsShadersYetReadsThemEachTime) {
    const ImageGroup first;
    const ImageGroup second;
    first.draw(test::window(), m_view, {});
    const GLuint shared = test::binding(GL_CURRENT_PROGRAM);
    // Unbinds the program in between, so that the equal name below comes from the second draw and
    // is not left over from the first.
    glUseProgram(0);
    second.draw(test::window(), m_view, {});
    EXPECT_EQ(test::binding(GL_CURRENT_PROGRAM), shared);

    const std::filesystem::path home = std::filesystem::current_path();
    // The process id keeps test runs that go on side by side out of each other's directory.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("kelo-no-shaders-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);
    // `first` and `second` are still alive here, so their shared program exists while the third
    // group is made, and its constructor must fail all the same.
    try {
        const ImageGroup third;
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Can't open : assets/shaders/Image-Instanced-Fat.vert");
    }
    // Leaves the directory before removing it, so that the process does not stand in one that is
    // gone.
    std::filesystem::current_path(home);
    std::filesystem::remove(empty);
}

/// The place of the image that comes `rank`-th in the drawing order, among those placed by it.
glm::vec2 at(int rank) {
    // Both coordinates follow the rank, so a recorded place identifies its image: at(2) is (6,
    // -2). The falling y gives the drawing order, and at(0) is the origin.
    return {3.0f * static_cast<float>(rank), -static_cast<float>(rank)};
}

std::vector<glm::vec2> ranks(std::initializer_list<int> list) {
    std::vector<glm::vec2> places;
    for (const int rank : list) {
        places.push_back(at(rank));
    }
    return places;
}

// Declared ahead because the two types need each other: a case takes the fixture by reference, and
// the fixture derives from an interface over the case.
class ImageLifetime;

/// One sequence of operations on images and groups; it checks what the groups draw with `drawn`.
struct LifetimeCase {
    const char* name;
    // A plain function pointer is enough as the lambdas below capture nothing. They get the
    // fixture as an argument, which is why `drawn` and `texture` are public in it.
    void (*run)(ImageLifetime& stage);
};

void PrintTo(const LifetimeCase& lifetime, std::ostream* out) {
    *out << lifetime.name;
}

// Run under AddressSanitizer and UndefinedBehaviorSanitizer too: a group that kept a stale
// address would read freed memory, and draw a place no image has.
class ImageLifetime : public ImageGroupTest, public testing::WithParamInterface<LifetimeCase> {
public:
    /// The places `group` draws its images at, in drawing order.
    std::vector<glm::vec2> drawn(const ImageGroup& group) {
        // The recorder only appends, so places from an earlier draw have to go first.
        m_places.clear();
        group.draw(test::window(), m_view, {});
        std::vector<glm::vec2> places;
        // Drops z: depth takes part in the order but is not compared.
        for (const glm::vec3& place : m_places) {
            places.emplace_back(place);
        }
        return places;
    }

    // One texture for all images, so that a sequence fits in a single draw call and the recorded
    // places come in one run.
    const Texture texture = plain({10, 20, 30, 255});
};

TEST_P(ImageLifetime, GroupsFollowTheirImagesThroughEverySequence) {
    GetParam().run(*this);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ImageLifetime,
    testing::Values(
        LifetimeCase{"VectorGrownPastReallocationsWhileHeld",
                     [](ImageLifetime& stage) {
                         std::vector<Image> images; // 1, 2, 4, ... 64 places: 7 reallocations
                         ImageGroup group;
                         for (int i = 0; i < 40; ++i) {
                             // Added from the last rank to the first, so the expected order can
                             // only come from the positions, not from the order of adding. Each
                             // reallocation moves the images already held to new addresses, which
                             // the group has to follow.
                             images.emplace_back(stage.texture).setPosition(at(39 - i));
                             group.add(images.back());
                         }
                         std::vector<glm::vec2> all;
                         for (int rank = 0; rank < 40; ++rank) {
                             all.push_back(at(rank));
                         }
                         EXPECT_EQ(stage.drawn(group), all);
                         for (const Image& image : images) {
                             EXPECT_TRUE(group.contains(image));
                         }
                     }},
        LifetimeCase{"ErasedFromTheMiddleOfAVector",
                     [](ImageLifetime& stage) {
                         std::vector<Image> images;
                         // Room for all ten up front, so the erase below is the only thing that
                         // moves an image.
                         images.reserve(10);
                         ImageGroup group;
                         for (int rank = 0; rank < 10; ++rank) {
                             images.emplace_back(stage.texture).setPosition(at(rank));
                             group.add(images.back());
                         }
                         // Images 6 to 9 are move-assigned down onto places 3 to 6, and the last
                         // three objects are destroyed. The group must let go of the overwritten
                         // 3, 4 and 5 and follow the others to their new addresses, which leaves
                         // seven.
                         images.erase(images.begin() + 3, images.begin() + 6);
                         EXPECT_EQ(group.size(), 7u);
                         EXPECT_EQ(stage.drawn(group), ranks({0, 1, 2, 6, 7, 8, 9}));
                     }},
        LifetimeCase{"GroupDestroyedBeforeItsImages",
                     [](ImageLifetime& stage) {
                         std::vector<Image> images;
                         std::optional<ImageGroup> group(std::in_place);
                         for (int rank = 0; rank < 3; ++rank) {
                             images.emplace_back(stage.texture).setPosition(at(rank));
                             group->add(images.back());
                         }
                         // From here on the images must no longer reach for the group when they
                         // are moved, copied or destroyed.
                         group.reset();
                         images[0].setPosition(at(5));
                         // The ranks go from 5, 1, 2 to 5, 1, 2, 1 with this copy, and to 5, 2, 1
                         // with the erase. The new group then gets the moved 5 and the 2 at index
                         // 1.
                         images.push_back(images[1]);
                         images.erase(images.begin() + 1);
                         const Image moved = std::move(images[0]);
                         ImageGroup next;
                         next.add(moved);
                         next.add(images[1]);
                         EXPECT_EQ(stage.drawn(next), ranks({2, 5}));
                     }},
        LifetimeCase{"ImageDestroyedWhileTwoGroupsHoldIt",
                     [](ImageLifetime& stage) {
                         auto gone = std::make_unique<Image>(stage.texture);
                         Image kept(stage.texture);
                         kept.setPosition(at(1));
                         ImageGroup first;
                         ImageGroup second;
                         for (ImageGroup* group : {&first, &second}) {
                             group->add(*gone);
                             group->add(kept);
                         }
                         // Its destruction has to take it out of both groups, not just the one
                         // that added it first.
                         gone.reset();
                         EXPECT_EQ(stage.drawn(first), ranks({1}));
                         EXPECT_EQ(stage.drawn(second), ranks({1}));
                     }},
        LifetimeCase{"CopiesAreHeldByNoGroup",
                     [](ImageLifetime& stage) {
                         Image held(stage.texture);
                         ImageGroup group;
                         group.add(held);
                         // Neither copy construction nor copy assignment hands on membership.
                         // Moving the copy afterwards must not disturb the group, which still
                         // draws `held` at the origin, that is rank 0.
                         Image copy(held);
                         Image assigned(stage.texture);
                         assigned = held;
                         copy.setPosition(at(4));
                         EXPECT_FALSE(group.contains(copy));
                         EXPECT_FALSE(group.contains(assigned));
                         EXPECT_EQ(stage.drawn(group), ranks({0}));
                     }},
        LifetimeCase{"AssignedImageKeepsItsGroupsAndTakesItsNewPlace",
                     [](ImageLifetime& stage) {
                         Image first(stage.texture);
                         Image middle(stage.texture);
                         middle.setPosition(at(5));
                         Image source(stage.texture);
                         source.setPosition(at(9));
                         ImageGroup group;
                         group.add(first);
                         group.add(middle);
                         // Copy assignment replaces the value and keeps the membership: `first` is
                         // still held but now stands at rank 9, so it must be sorted behind
                         // `middle` at rank 5.
                         first = source;
                         EXPECT_EQ(stage.drawn(group), ranks({5, 9}));
                         // A const rvalue cannot bind to a move from a non-const Image, so
                         // `middle` stays in the group. Both images now stand at rank 5 and still
                         // count as two.
                         first =
                             std::move(std::as_const(middle)); // the const rvalue form copies too
                         EXPECT_EQ(group.size(), 2u);
                         EXPECT_FALSE(group.contains(source));
                     }},
        LifetimeCase{"MoveAssignedImageTakesTheGroupsOfItsSource",
                     [](ImageLifetime& stage) {
                         Image target(stage.texture);
                         Image other(stage.texture);
                         other.setPosition(at(1));
                         Image source(stage.texture);
                         source.setPosition(at(2));
                         ImageGroup targets;
                         ImageGroup sources;
                         targets.add(target);
                         targets.add(other);
                         sources.add(source);
                         // Here membership travels with the value: `target` leaves `targets`,
                         // where only `other` at rank 1 remains, and takes the place of `source`
                         // in `sources` at rank 2.
                         target = std::move(source);
                         EXPECT_EQ(stage.drawn(targets), ranks({1}));
                         EXPECT_EQ(stage.drawn(sources), ranks({2}));
                         EXPECT_TRUE(sources.contains(target));
                         EXPECT_FALSE(sources.contains(source)); // NOLINT(bugprone-use-after-move)
                     }},
        LifetimeCase{"SwappedImagesTakeTheirGroupsAlong",
                     [](ImageLifetime& stage) {
                         Image a(stage.texture);
                         Image b(stage.texture);
                         b.setPosition(at(5));
                         ImageGroup group;
                         group.add(a);
                         // std::swap is three moves through a temporary. The membership goes from
                         // `a` to the temporary and on to `b`, together with the position at the
                         // origin, while `a` ends up with what `b` had, which is no group.
                         std::swap(a, b);
                         EXPECT_TRUE(group.contains(b));
                         EXPECT_FALSE(group.contains(a));
                         EXPECT_EQ(stage.drawn(group), ranks({0}));
                     }},
        LifetimeCase{"AddedAgainAfterMovingIsHeldOnce",
                     [](ImageLifetime& stage) {
                         Image image(stage.texture);
                         ImageGroup group;
                         group.add(image);
                         image.setPosition(at(3));
                         group.add(image);
                         // Position and depth both take part in the order, so each of the two
                         // changes before an add alters the sort key. The group must still
                         // recognise the image it holds.
                         image.setDepth(1.0f);
                         group.add(image);
                         EXPECT_EQ(group.size(), 1u);
                         EXPECT_EQ(stage.drawn(group), ranks({3}));
                     }},
        LifetimeCase{"RemovedClearedAndAddedAgain",
                     [](ImageLifetime& stage) {
                         std::vector<Image> images(3, Image(stage.texture));
                         ImageGroup group;
                         for (int rank = 0; rank < 3; ++rank) {
                             images[static_cast<std::size_t>(rank)].setPosition(at(rank));
                             group.add(images[static_cast<std::size_t>(rank)]);
                         }
                         const Image never(stage.texture);
                         group.remove(images[1]);
                         // Removing an image twice, or one that was never added, has no effect.
                         group.remove(images[1]);
                         group.remove(never);
                         EXPECT_EQ(stage.drawn(group), ranks({0, 2}));
                         group.clear();
                         EXPECT_EQ(group.size(), 0u);
                         EXPECT_EQ(stage.drawn(group), ranks({}));
                         // The image is in no group while it moves, so the add that follows must
                         // use the new place.
                         images[2].setPosition(at(7));
                         group.add(images[2]);
                         // Shifts the held image from index 2 to index 1 by move assignment, and
                         // the group has to follow it there.
                         images.erase(images.begin());
                         EXPECT_EQ(stage.drawn(group), ranks({7}));
                     }},
        LifetimeCase{"NotANumberKeepsTheOrderWhole",
                     [](ImageLifetime& stage) {
                         // NaN compares false with everything, itself included. An order built on
                         // a bare less-than would stop being consistent, and a sorted container
                         // could then fail to find or remove its entries.
                         const float nan = std::numeric_limits<float>::quiet_NaN();
                         std::vector<Image> images(4, Image(stage.texture));
                         ImageGroup group;
                         for (Image& image : images) {
                             group.add(image);
                             // Set after the add, so the key of an image already held turns into
                             // NaN.
                             image.setPosition({nan, nan});
                         }
                         images[1].setPosition(at(2));
                         images[2].setDepth(nan);
                         group.remove(images[0]);
                         // The last image moves down to index 2, so the next line places the one
                         // that was fourth. With the first removed and the third erased, the
                         // second at rank 2 and the fourth at rank 1 remain.
                         images.erase(images.begin() + 2);
                         images[2].setPosition(at(1));
                         EXPECT_EQ(group.size(), 2u);
                         EXPECT_EQ(stage.drawn(group), ranks({1, 2}));
                     }}),
    test::caseName<LifetimeCase>);

// The background lies at y = 0, the lowest place: by position alone it is drawn last, over the
// sprite. A greater depth puts it behind, however far the depth goes.
TEST_F(ImageGroupTest, DepthPutsABackgroundBehindTheSpritesOfItsGroup) {
    const Renderer renderer(360.0f, 360.0f);
    const FrameBuffer target(360, 360);
    glViewport(0, 0, 360, 360);
    Image background(plain({0, 255, 0, 255}));
    background.setSize({360.0f, 360.0f});
    Image sprite(plain({255, 0, 0, 255}));
    sprite.setPosition({100.0f, 100.0f});
    sprite.setSize({40.0f, 40.0f});
    ImageGroup group;
    group.add(sprite);
    group.add(background);
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    // Probes (120, 120), where sprite and background overlap, and (10, 300), where there is only
    // background. The second shows that the background is still drawn, whatever its depth.
    const auto shows = [&](const Rgba& atSprite) {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.render(test::window(), group, {});
        EXPECT_EQ(pixel(120, 120), atSprite);
        EXPECT_EQ(pixel(10, 300), green);
    };

    // Both depths are still equal, so position decides: the background at y = 0 is lower than the
    // sprite at y = 100 and covers it.
    shows(green);
    background.setDepth(1.0f);
    shows(red);
    background.setDepth(1000.0f);
    // Pulls the two far apart in depth; neither may drop out of the picture for it.
    sprite.setDepth(-1000.0f);
    shows(red);
    background.setPosition({0.0f, 0.0f}); // a move in the plane keeps the depth
    EXPECT_EQ(background.transformation().z(), 1000.0f);
    shows(red);
    background.setDepth(-1000.0f);
    shows(green); // level with the sprite again: the lower one is drawn last
}

TEST_F(ImageGroupTest, RemovedAndClearedImagesAreDrawnNoMore) {
    const Renderer renderer(360.0f, 360.0f);
    const FrameBuffer target(360, 360);
    glViewport(0, 0, 360, 360);
    Image red(plain({255, 0, 0, 255}));
    red.setPosition({100.0f, 100.0f});
    red.setSize({40.0f, 40.0f});
    Image blue(plain({0, 0, 255, 255}));
    blue.setPosition({200.0f, 200.0f});
    blue.setSize({40.0f, 40.0f});
    ImageGroup group;
    group.add(red);
    group.add(blue);
    const Rgba none{0, 0, 0, 0};
    const auto drawn = [&] {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Emptied before each draw, so the last check below speaks only of the draw after clear().
        m_batches.clear();
        renderer.render(test::window(), group, {});
        return std::pair(pixel(120, 120), pixel(220, 220));
    };

    group.remove(red);
    // (120, 120) lies in the red image alone and (220, 220) in the blue one alone, so each probe
    // tells whether its image was drawn.
    EXPECT_EQ(drawn(), std::pair(none, Rgba{0, 0, 255, 255}));
    EXPECT_FALSE(group.contains(red));
    group.clear();
    EXPECT_EQ(drawn(), std::pair(none, none));
    // An empty group makes no draw call at all, not one with zero instances.
    EXPECT_TRUE(m_batches.empty());
}

struct MirrorCase {
    const char* name;
    // A negative component makes the image extend to the other side of its position: a width of
    // -40 at x = 100 covers 60 to 99.
    glm::vec2 size;
    // Probes inside the rectangle the image covers, from its lower left corner, with the texel
    // each must show; the first lies outside the unmirrored rectangle.
    std::vector<std::pair<glm::ivec2, int>> probes;
};

void PrintTo(const MirrorCase& mirror, std::ostream* out) {
    *out << mirror.name;
}

class ImageGroupMirror : public ImageGroupTest, public testing::WithParamInterface<MirrorCase> {};

// A 2 x 2 picture, texels 0 1 on the lower row and 2 3 on the upper, drawn 40 x 40 at (100, 100).
TEST_P(ImageGroupMirror, NegativeSizeMirrorsAboutTheLowerLeftCorner) {
    const Renderer renderer(360.0f, 360.0f);
    const FrameBuffer target(360, 360);
    glViewport(0, 0, 360, 360);
    const std::array<Rgba, 4> texels{
        {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}}};
    // Four different colours, so that a flip along either axis, or along both, shows a different
    // texel at the probes.
    Texture picture(0, GL_TEXTURE_2D);
    picture.store(2, 2, texels[0].data(), GL_RGBA);
    Image image(picture);
    image.setPosition({100.0f, 100.0f});
    image.setSize(GetParam().size);
    ImageGroup group;
    group.add(image);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    renderer.render(test::window(), group, {});

    // At 40 pixels for two texels each texel is 20 wide, so offsets 5 and 35 lie well inside the
    // first and the second. LeftToRight, for example, looks at (65, 105) for offset (-35, 5) and
    // expects texel 1.
    for (const auto& [probe, texel] : GetParam().probes) {
        EXPECT_EQ(pixel(100 + probe.x, 100 + probe.y), texels[static_cast<std::size_t>(texel)])
            << probe.x << ", " << probe.y;
    }
    // Offset (30, 30) falls in texel 3 if the image is upright. Any mirrored image lies wholly on
    // another side of its corner and leaves this pixel clear.
    const Rgba upright = GetParam().size.x > 0 && GetParam().size.y > 0 ? texels[3] : Rgba{};
    EXPECT_EQ(pixel(130, 130), upright) << "where the upright image would be";
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ImageGroupMirror,
    testing::Values(
        MirrorCase{"Upright", {40, 40}, {{{5, 5}, 0}, {{35, 5}, 1}, {{5, 35}, 2}}},
        MirrorCase{"LeftToRight", {-40, 40}, {{{-5, 5}, 0}, {{-35, 5}, 1}, {{-5, 35}, 2}}},
        MirrorCase{"UpsideDown", {40, -40}, {{{5, -5}, 0}, {{35, -5}, 1}, {{5, -35}, 2}}},
        MirrorCase{"Both", {-40, -40}, {{{-5, -5}, 0}, {{-35, -5}, 1}, {{-5, -35}, 2}}}),
    test::caseName<MirrorCase>);

// Each image a colour of its own on texels either opaque or transparent: the front-most image that
// shows at a pixel is the colour drawn there, which the pick must name, through mirroring, depth,
// the order and the texture's transparent texels.
TEST_F(ImageGroupTest, PicksTheImageWhoseColourIsDrawnAtTheSamePoint) {
    const Renderer renderer(360.0f, 360.0f);
    const FrameBuffer target(360, 360);
    glViewport(0, 0, 360, 360);
    // A fixed seed, and plain remainders instead of library distributions, give the same picture
    // on every platform, so a failure can be repeated.
    std::mt19937 random(28);
    std::vector<Texture> textures;
    for (int n = 0; n < 60; ++n) {
        // Red is the image's index plus one, from 1 to 60, which leaves 0 to mean that no image
        // shows.
        const Rgba colour{static_cast<unsigned char>(n + 1), 0, 0, 255};
        std::vector<unsigned char> texels;
        for (int texel = 0; texel < 4 * 3; ++texel) {
            texels.insert(texels.end(), colour.begin(), colour.end());
            // The last byte written is the alpha of this texel; about one in three becomes
            // transparent. With nothing between 0 and 255, blending never mixes two colours and
            // red stays an exact index.
            texels.back() = random() % 3 == 0 ? 0 : 255;
        }
        const TextureBuffer picture(4, 3, texels.data(), GL_RGBA);
        textures.emplace_back(0, GL_TEXTURE_2D).store(picture);
    }
    ImageGroup group;
    for (int n = 0; n < 60; ++n) {
        // Rank 0 is only a start, as the position is set again below.
        Image& made = image(textures[static_cast<std::size_t>(n)], 0);
        // Whole units a texel, so that no pixel centre lies on a texel's edge.
        const auto scale = static_cast<float>(4 + random() % 12);
        // The texture is 4 x 3 texels, so these factors give `scale` units to a texel: widths from
        // 16 to 60, heights from 12 to 45. About a quarter are mirrored along each axis,
        // independently.
        made.setSize({(random() % 4 == 0 ? -4.0f : 4.0f) * scale,
                      (random() % 4 == 0 ? -3.0f : 3.0f) * scale});
        made.setPosition({static_cast<float>(random() % 360), static_cast<float>(random() % 360)});
        // With just three depths for sixty images many are level, so the order by position is put
        // to the test as well.
        made.setDepth(static_cast<float>(random() % 3));
        group.add(made);
    }
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    renderer.render(test::window(), group, {});
    // Read back once; the ten thousand probes below then index this copy instead of asking OpenGL
    // each time.
    const std::vector<Rgba> drawn = test::pixels(360, 360);

    std::size_t off = 0, hits = 0;
    for (int n = 0; n < 10000; ++n) {
        const int x = static_cast<int>(random() % 360), y = static_cast<int>(random() % 360);
        // Half a unit is added to aim at the pixel's centre, the point at which rasterisation
        // samples the image.
        const Image* picked =
            group.pick({static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f});
        // Pixels are stored row by row, 360 to a row, and channel 0 is the red that carries the
        // index.
        const int shown = drawn[static_cast<std::size_t>(y) * 360 + static_cast<std::size_t>(x)][0];
        int named = 0;
        for (std::size_t i = 0; i < m_images.size(); ++i) {
            // The images were made in the order of their colours, so index plus one is the red
            // expected. A null pick matches no image and leaves 0, the red of the cleared target.
            named = m_images[i].get() == picked ? static_cast<int>(i) + 1 : named;
        }
        // Counted instead of checked one by one, so that a wrong rule gives a single failure with
        // its extent.
        off += shown != named;
        hits += picked != nullptr;
    }
    EXPECT_EQ(off, 0u);
    // Guards against an empty agreement: with nothing drawn and nothing picked, `off` would be 0
    // too.
    EXPECT_GT(hits, 2000u);
    group.clear();
    EXPECT_EQ(group.pick({180.0f, 180.0f}), nullptr);
}

} // namespace
} // namespace kelo
