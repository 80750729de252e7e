#include <kelo/engine/ImageGroup.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/scene/View.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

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

std::vector<Batch>* recorded = nullptr;
std::size_t unitsToRecord = 0;
PFNGLDRAWARRAYSINSTANCEDPROC realDrawArraysInstanced = nullptr;

// Stands in for the loader's entry point: notes the bound textures and the instances' slots,
// then draws.
void GLAPIENTRY recordDrawArraysInstanced(GLenum mode, GLint first, GLsizei count,
                                          GLsizei instances) {
    Batch batch;
    for (unsigned int unit = 0; unit < unitsToRecord; ++unit) {
        batch.units.push_back(test::boundTexture(unit));
    }
    const GLuint program = test::binding(GL_CURRENT_PROGRAM);
    for (GLsizei i = 0; i < instances; ++i) {
        const std::string name = "uTextures[" + std::to_string(i) + "]";
        GLint slot = -1;
        glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), &slot);
        batch.slots.push_back(slot);
    }
    recorded->push_back(batch);
    realDrawArraysInstanced(mode, first, count, instances);
}

class ImageGroupTest : public test::GlTest {
protected:
    void SetUp() override {
        realDrawArraysInstanced = glDrawArraysInstanced;
        glDrawArraysInstanced = recordDrawArraysInstanced;
        recorded = &m_batches;
    }

    void TearDown() override {
        glDrawArraysInstanced = realDrawArraysInstanced;
        recorded = nullptr;
        FrameBuffer::BindDefaultFrameBuffer();
        test::GlTest::TearDown();
    }

    /// An image on `texture` that comes `rank`-th in the drawing order.
    Image& image(const Texture& texture, int rank) {
        auto& made = m_images.emplace_back(std::make_unique<Image>(texture));
        made->setPosition({0.0f, static_cast<float>(-rank)});
        return *made;
    }

    std::vector<Batch> m_batches;
    std::vector<std::unique_ptr<Image>> m_images;
    const View m_view{0.0f, 0.0f, 360.0f, 360.0f, -10.0f, 10.0f};
};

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

std::vector<int> upTo(int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(i);
    }
    return values;
}

std::vector<int> join(std::vector<int> front, const std::vector<int>& back) {
    front.insert(front.end(), back.begin(), back.end());
    return front;
}

class ImageGroupBatches : public ImageGroupTest, public testing::WithParamInterface<BatchCase> {};

TEST_P(ImageGroupBatches, DrawsRunsOfAtMost124ImagesOn8TexturesPerCall) {
    const BatchCase& param = GetParam();
    std::vector<Texture> textures;
    for (int i = 0; i < param.textures; ++i) {
        textures.push_back(plain({static_cast<unsigned char>(i), 0, 0, 255}));
    }
    ImageGroup group;
    for (std::size_t rank = 0; rank < param.pictures.size(); ++rank) {
        // Every image holds a copy of its texture: one name is one texture however many copies.
        group.add(image(textures[static_cast<std::size_t>(param.pictures[rank])],
                        static_cast<int>(rank)));
    }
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
    ASSERT_EQ(m_batches.size(), expected.size());
    for (std::size_t call = 0; call < expected.size(); ++call) {
        // Units beyond those the batch bound keep whatever they held.
        m_batches[call].units.resize(expected[call].units.size());
        EXPECT_EQ(m_batches[call], expected[call]) << "draw call " << call;
    }
}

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
    [](const auto& row) { return std::string(row.param.name); });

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

// B stands lower than A, so it is nearer and covers the overlap, until A moves below it and the
// group sorts again.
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
    const auto drawn = [&] {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer.render(test::window(), group, {});
    };

    drawn();
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, none{0, 0, 0, 0};
    EXPECT_EQ(pixel(100, 120), red);
    EXPECT_EQ(pixel(139, 149), red);
    EXPECT_EQ(pixel(99, 120), none);
    EXPECT_EQ(pixel(100, 150), none);
    EXPECT_EQ(pixel(159, 100), blue);
    EXPECT_EQ(pixel(160, 100), none);
    EXPECT_EQ(pixel(130, 130), blue);

    a.setPosition({110.0f, 90.0f});
    drawn();
    EXPECT_EQ(pixel(130, 110), blue) << "drawn in the old order until the group sorts again";
    group.update();
    drawn();
    EXPECT_EQ(pixel(130, 110), red);
    EXPECT_EQ(pixel(150, 130), blue);
}

TEST_F(ImageGroupTest, WithoutItsShadersThrows) {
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
    glUseProgram(0);
    second.draw(test::window(), m_view, {});
    EXPECT_EQ(test::binding(GL_CURRENT_PROGRAM), shared);

    const std::filesystem::path home = std::filesystem::current_path();
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("kelo-no-shaders-" + std::to_string(getpid()));
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);
    try {
        const ImageGroup third;
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Can't open : assets/shaders/Image-Instanced-Fat.vert");
    }
    std::filesystem::current_path(home);
    std::filesystem::remove(empty);
}

} // namespace
} // namespace kelo
