#include <kelo/engine/SpriteBatch.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Layer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

using test::pixel;
using test::plain;
using test::Rgba;

const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
    white{255, 255, 255, 255}, yellow{255, 255, 0, 255}, none{0, 0, 0, 0};

// What reached OpenGL while a recorder is alive: bytes written into buffers, and the instance
// count of each draw.
std::size_t uploadCalls = 0;
std::size_t uploadedBytes = 0;
std::vector<GLsizei> drawnInstances;
PFNGLBUFFERSUBDATAPROC realBufferSubData = nullptr;
PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLMAPBUFFERPROC realMapBuffer = nullptr;
PFNGLMAPBUFFERRANGEPROC realMapBufferRange = nullptr;
PFNGLDRAWARRAYSINSTANCEDPROC realDrawArraysInstanced = nullptr;

void GLAPIENTRY recordBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                    const void* data) {
    ++uploadCalls;
    uploadedBytes += static_cast<std::size_t>(size);
    realBufferSubData(target, offset, size, data);
}
void GLAPIENTRY recordBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    ++uploadCalls;
    uploadedBytes += data == nullptr ? 0 : static_cast<std::size_t>(size);
    realBufferData(target, size, data, usage);
}
void* GLAPIENTRY recordMapBuffer(GLenum target, GLenum access) {
    ++uploadCalls;
    return realMapBuffer(target, access);
}
void* GLAPIENTRY recordMapBufferRange(GLenum target, GLintptr offset, GLsizeiptr length,
                                      GLbitfield access) {
    ++uploadCalls;
    return realMapBufferRange(target, offset, length, access);
}
void GLAPIENTRY recordDrawArraysInstanced(GLenum mode, GLint first, GLsizei count,
                                          GLsizei instances) {
    drawnInstances.push_back(instances);
    realDrawArraysInstanced(mode, first, count, instances);
}

/// Swaps the loader's entry points for recording ones while alive.
class Recorder {
public:
    Recorder() {
        realBufferSubData = glBufferSubData;
        realBufferData = glBufferData;
        realMapBuffer = glMapBuffer;
        realMapBufferRange = glMapBufferRange;
        realDrawArraysInstanced = glDrawArraysInstanced;
        glBufferSubData = recordBufferSubData;
        glBufferData = recordBufferData;
        glMapBuffer = recordMapBuffer;
        glMapBufferRange = recordMapBufferRange;
        glDrawArraysInstanced = recordDrawArraysInstanced;
        reset();
    }
    ~Recorder() {
        glBufferSubData = realBufferSubData;
        glBufferData = realBufferData;
        glMapBuffer = realMapBuffer;
        glMapBufferRange = realMapBufferRange;
        glDrawArraysInstanced = realDrawArraysInstanced;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void reset() const {
        uploadCalls = 0;
        uploadedBytes = 0;
        drawnInstances.clear();
    }
};

/// Bytes of one sprite's instance data.
constexpr std::size_t InstanceBytes = 11 * sizeof(float);

TextureBuffer texels(unsigned int width, unsigned int height, const std::vector<Rgba>& colours) {
    std::vector<unsigned char> bytes;
    for (const Rgba& colour : colours) {
        bytes.insert(bytes.end(), colour.begin(), colour.end());
    }
    return TextureBuffer(width, height, bytes.data(), GL_RGBA);
}

class SpriteBatchTest : public test::GlTest {
protected:
    void SetUp() override {
        m_target.bind();
        glViewport(0, 0, 360, 360);
    }

    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        test::GlTest::TearDown();
    }

    /// A sprite showing the picture `name` of the atlas over (x, y) to (x + w, y + h).
    Sprite sprite(const std::string& name, float x, float y, float w, float h) const {
        Sprite made;
        made.position = {x, y};
        made.size = {w, h};
        made.rect = m_atlas.rect(name);
        return made;
    }

    /// Clears the target to transparent and draws `group` through the renderer.
    void draw(const DrawGroup& group) const {
        m_target.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_renderer.render(test::window(), group, {});
    }

    // The quadrants of "quad", bottom row first: red, green / blue, white.
    const Atlas m_atlas{{{"quad", texels(2, 2, {red, green, blue, white})},
                         {"red", texels(1, 1, {red})},
                         {"green", texels(1, 1, {green})},
                         {"blue", texels(1, 1, {blue})},
                         {"white", texels(1, 1, {white})},
                         {"yellow", texels(1, 1, {yellow})}}};
    Renderer m_renderer{360.0f, 360.0f};
    const FrameBuffer m_target{360, 360};
};

struct Sample {
    int x;
    int y;
    Rgba colour;
};

struct ShapeCase {
    const char* name;
    std::function<void(Sprite&, const Atlas&)> change; // applied to "quad" over (100, 100) 40 × 40
    std::vector<Sample> samples;
};

void PrintTo(const ShapeCase& shape, std::ostream* out) {
    *out << shape.name;
}

class SpriteBatchShapes : public SpriteBatchTest, public testing::WithParamInterface<ShapeCase> {};

TEST_P(SpriteBatchShapes, ShowItsRectangleTurnedAboutItsOriginAndMirrored) {
    SpriteBatch batch(m_atlas);
    Sprite quad = sprite("quad", 100.0f, 100.0f, 40.0f, 40.0f);
    GetParam().change(quad, m_atlas);
    batch.add(quad);
    draw(batch);
    for (const Sample& sample : GetParam().samples) {
        EXPECT_EQ(pixel(sample.x, sample.y), sample.colour) << sample.x << ", " << sample.y;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SpriteBatchShapes,
    testing::Values(
        ShapeCase{"upright",
                  [](Sprite&, const Atlas&) {},
                  {{100, 100, red},
                   {139, 100, green},
                   {100, 139, blue},
                   {139, 139, white},
                   {99, 100, none},
                   {140, 139, none},
                   {139, 140, none},
                   {100, 99, none}}},
        ShapeCase{"mirrored left to right",
                  [](Sprite& s, const Atlas&) { s.mirrorHorizontally = true; },
                  {{110, 110, green}, {130, 110, red}, {110, 130, white}, {130, 130, blue}}},
        ShapeCase{"mirrored top to bottom",
                  [](Sprite& s, const Atlas&) { s.mirrorVertically = true; },
                  {{110, 110, blue}, {130, 110, white}, {110, 130, red}, {130, 130, green}}},
        ShapeCase{"mirrored both ways",
                  [](Sprite& s, const Atlas&) {
                      s.mirrorHorizontally = true;
                      s.mirrorVertically = true;
                  },
                  {{110, 110, white}, {130, 110, blue}, {110, 130, green}, {130, 130, red}}},
        ShapeCase{"a quarter turn about its centre",
                  [](Sprite& s, const Atlas&) {
                      s.rotation = 90.0f;
                      s.origin = {20.0f, 20.0f};
                  },
                  {{130, 110, red}, {130, 130, green}, {110, 110, blue}, {110, 130, white}}},
        ShapeCase{"a half turn about its lower left corner",
                  [](Sprite& s, const Atlas&) { s.rotation = 180.0f; },
                  {{90, 90, red},
                   {70, 90, green},
                   {90, 70, blue},
                   {70, 70, white},
                   {110, 110, none},
                   {61, 61, white},
                   {59, 70, none}}},
        ShapeCase{"one texel of the picture",
                  [](Sprite& s, const Atlas& atlas) {
                      const Atlas::Rect quad = atlas.rect("quad");
                      s.rect = {static_cast<std::uint16_t>(quad.x + 1),
                                static_cast<std::uint16_t>(quad.y + 1), 1, 1};
                  },
                  {{100, 100, white}, {139, 139, white}, {120, 120, white}, {140, 120, none}}}),
    [](const testing::TestParamInfo<ShapeCase>& shape) {
        std::string name = shape.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(SpriteBatchTest, TintMultipliesEveryChannelSoThatAlphaFades) {
    SpriteBatch batch(m_atlas);
    Sprite faded = sprite("white", 10.0f, 10.0f, 20.0f, 20.0f);
    faded.tint = {1.0f, 0.5f, 0.0f, 0.5f};
    batch.add(faded);
    Sprite gone = sprite("red", 50.0f, 10.0f, 20.0f, 20.0f);
    gone.tint = {1.0f, 1.0f, 1.0f, 0.0f};
    batch.add(gone);
    draw(batch);
    // Over transparent black: colour times alpha, and alpha the coverage.
    const Rgba drawn = pixel(20, 20);
    const Rgba expected{128, 64, 0, 128};
    for (std::size_t channel = 0; channel < 4; ++channel) {
        EXPECT_NEAR(drawn[channel], expected[channel], 1) << "channel " << channel;
    }
    EXPECT_EQ(pixel(60, 20), none);
}

struct TintCase {
    const char* name;
    // Edits a batch holding nothing yet, with `a` and `b` white sprites over (10, 10) and (50, 10)
    // and `draw` drawing the batch; leaves `a` tinted blue and `b` white, or both white.
    std::function<void(SpriteBatch&, Sprite a, Sprite b, const std::function<void()>& draw)> edit;
    Rgba atA;
};

void PrintTo(const TintCase& tint, std::ostream* out) {
    *out << tint.name;
}

class SpriteBatchTints : public SpriteBatchTest, public testing::WithParamInterface<TintCase> {};

// A batch without tints draws with another program: whatever edits came before, a tint shows
// exactly when a sprite has one.
TEST_P(SpriteBatchTints, ShowWhateverEditsCameBefore) {
    SpriteBatch batch(m_atlas);
    GetParam().edit(batch, sprite("white", 10.0f, 10.0f, 20.0f, 20.0f),
                    sprite("white", 50.0f, 10.0f, 20.0f, 20.0f), [&] { draw(batch); });
    draw(batch);
    EXPECT_EQ(pixel(20, 20), GetParam().atA);
    EXPECT_EQ(pixel(60, 20), white);
}

constexpr glm::vec4 Blue{0.0f, 0.0f, 1.0f, 1.0f};

INSTANTIATE_TEST_SUITE_P(
    Edits, SpriteBatchTints,
    testing::Values(
        TintCase{"added tinted",
                 [](SpriteBatch& batch, Sprite a, Sprite b, const std::function<void()>&) {
                     a.tint = Blue;
                     batch.add(a);
                     batch.add(b);
                 },
                 blue},
        TintCase{"tinted by set after a draw without tints",
                 [](SpriteBatch& batch, Sprite a, Sprite b, const std::function<void()>& draw) {
                     const SpriteId id = batch.add(a);
                     batch.add(b);
                     draw();
                     a.tint = Blue;
                     batch.set(id, a);
                 },
                 blue},
        TintCase{"set back to white after a tinted draw",
                 [](SpriteBatch& batch, Sprite a, Sprite b, const std::function<void()>& draw) {
                     Sprite tinted = a;
                     tinted.tint = Blue;
                     const SpriteId id = batch.add(tinted);
                     batch.add(b);
                     draw();
                     batch.set(id, a);
                 },
                 white},
        TintCase{"another tinted sprite removed",
                 [](SpriteBatch& batch, Sprite a, Sprite b, const std::function<void()>&) {
                     Sprite other = b;
                     other.position = {100.0f, 100.0f};
                     other.tint = Blue;
                     const SpriteId id = batch.add(other);
                     a.tint = Blue;
                     batch.add(a);
                     batch.add(b);
                     batch.remove(id);
                 },
                 blue},
        TintCase{"the only tinted sprite removed",
                 [](SpriteBatch& batch, Sprite a, Sprite b, const std::function<void()>&) {
                     Sprite other = b;
                     other.position = {100.0f, 100.0f};
                     other.tint = Blue;
                     const SpriteId id = batch.add(other);
                     batch.add(a);
                     batch.add(b);
                     batch.remove(id);
                 },
                 white},
        TintCase{"tinted after a clear of tinted sprites",
                 [](SpriteBatch& batch, Sprite a, Sprite b, const std::function<void()>& draw) {
                     a.tint = Blue;
                     batch.add(a);
                     batch.add(a);
                     draw();
                     batch.clear();
                     batch.add(a);
                     batch.add(b);
                 },
                 blue}),
    [](const testing::TestParamInfo<TintCase>& tint) {
        std::string name = tint.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// Overlapping pictures, some on one row, some on one column: the batch and an image group must
// lay them in the same order.
TEST_F(SpriteBatchTest, DrawsInTheOrderOfAnImageGroupHoldingTheSamePictures) {
    const std::vector<std::string> names = {"red", "green", "blue", "yellow", "white"};
    std::vector<Texture> textures;
    for (const Rgba& colour : {red, green, blue, yellow, white}) {
        textures.push_back(plain(colour));
    }
    std::vector<std::unique_ptr<Image>> images;
    ImageGroup group;
    SpriteBatch batch(m_atlas);
    for (int i = 0; i < 60; ++i) {
        const float x = static_cast<float>(40 + (i * 37) % 200);
        const float y =
            static_cast<float>(40 + (i * 53) % 190 - (i % 3 == 0 ? (i * 53) % 190 % 20 : 0));
        const float side = static_cast<float>(20 + (i * 7) % 30);
        auto& image =
            images.emplace_back(std::make_unique<Image>(textures[static_cast<std::size_t>(i) % 5]));
        image->setPosition({x, y});
        image->setSize({side, side});
        group.add(*image);
        batch.add(sprite(names[static_cast<std::size_t>(i) % 5], x, y, side, side));
    }
    draw(group);
    const std::vector<Rgba> expected = test::pixels(360, 360);
    draw(batch);
    const std::vector<Rgba> drawn = test::pixels(360, 360);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] != drawn[i]) {
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_NE(expected[120 * 360 + 120], none);
}

TEST_F(SpriteBatchTest, DepthComesFirstAndEqualKeysKeepTheOrderOfAdding) {
    SpriteBatch batch(m_atlas);
    // Higher, yet nearer by its depth.
    Sprite high = sprite("blue", 100.0f, 120.0f, 40.0f, 40.0f);
    high.depth = -1.0f;
    batch.add(high);
    batch.add(sprite("red", 100.0f, 100.0f, 40.0f, 40.0f));
    batch.add(sprite("green", 200.0f, 100.0f, 40.0f, 40.0f));
    batch.add(sprite("yellow", 200.0f, 100.0f, 40.0f, 40.0f));
    draw(batch);
    EXPECT_EQ(pixel(120, 130), blue);
    EXPECT_EQ(pixel(220, 120), yellow);
}

// B stands lower than A and covers it, until A moves below B; then B goes.
TEST_F(SpriteBatchTest, AChangedSpriteIsPlacedAgainByTheNextDrawAndARemovedOneIsGone) {
    SpriteBatch batch(m_atlas);
    const SpriteId a = batch.add(sprite("red", 100.0f, 120.0f, 40.0f, 30.0f));
    const SpriteId b = batch.add(sprite("blue", 120.0f, 100.0f, 40.0f, 40.0f));
    draw(batch);
    EXPECT_EQ(pixel(130, 130), blue);

    Sprite moved = batch.get(a);
    moved.position = {110.0f, 90.0f};
    batch.set(a, moved);
    EXPECT_EQ(batch.get(a).position, moved.position);
    draw(batch);
    EXPECT_EQ(pixel(130, 110), red);
    EXPECT_EQ(pixel(150, 130), blue);
    EXPECT_EQ(pixel(105, 125), none);

    batch.remove(b);
    EXPECT_EQ(batch.size(), 1u);
    draw(batch);
    EXPECT_EQ(pixel(150, 130), none);
    EXPECT_EQ(pixel(130, 110), red);

    // The freed slot takes the next sprite, under an id of its own.
    const SpriteId c = batch.add(sprite("green", 0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_NE(c, b);
    EXPECT_THROW(batch.get(b), std::out_of_range);
    batch.clear();
    EXPECT_EQ(batch.size(), 0u);
    EXPECT_THROW(batch.get(a), std::out_of_range);
    draw(batch);
    EXPECT_EQ(pixel(130, 110), none);
}

struct EdgeCase {
    const char* name;
    Sprite straddler; // "white", partly inside the view (1000, 2000) to (1360, 2360)
    Sample inside;    // a pixel of the window it must cover white
};

void PrintTo(const EdgeCase& edge, std::ostream* out) {
    *out << edge.name;
}

Sprite at(float x, float y, float w, float h, float rotation = 0.0f) {
    Sprite made;
    made.position = {x, y};
    made.size = {w, h};
    made.rotation = rotation;
    return made;
}

class SpriteBatchCulling : public SpriteBatchTest, public testing::WithParamInterface<EdgeCase> {};

// Thousands of sprites far from the view on every side, all of the same rows and columns as the
// straddler's, and the straddler: only it shows, whole where it is inside, and little else is
// drawn.
TEST_P(SpriteBatchCulling, NeverDropsASpriteThatShowsAndDrawsLittleElse) {
    SpriteBatch batch(m_atlas);
    Sprite far = sprite("red", 0.0f, 0.0f, 30.0f, 30.0f);
    for (int i = 0; i < 4000; ++i) {
        const int ring = i / 4; // four sprites a ring, each ring 10 pixels farther
        const float offset = static_cast<float>(400 + 10 * ring);
        const glm::vec2 places[4] = {{1000.0f - offset - 30.0f, 2100.0f},
                                     {1360.0f + offset, 2100.0f},
                                     {1100.0f, 2000.0f - offset - 30.0f},
                                     {1100.0f, 2360.0f + offset}};
        far.position = places[i % 4];
        batch.add(far);
    }
    Sprite straddler = GetParam().straddler;
    straddler.rect = m_atlas.rect("white");
    batch.add(straddler);
    m_renderer.view().setPosition({1000.0f, 2000.0f});

    const Recorder recorder;
    draw(batch);
    const Sample& sample = GetParam().inside;
    EXPECT_EQ(pixel(sample.x, sample.y), white);
    std::size_t instances = 0;
    for (const GLsizei count : drawnInstances) {
        instances += static_cast<std::size_t>(count);
    }
    EXPECT_LT(instances, 100u);
    EXPECT_GE(instances, 1u);
    m_renderer.view().setPosition({0.0f, 0.0f});
}

INSTANTIATE_TEST_SUITE_P(
    Edges, SpriteBatchCulling,
    testing::Values(
        EdgeCase{"left", at(980.0f, 2100.0f, 30.0f, 30.0f), {5, 105, white}},
        EdgeCase{"right", at(1350.0f, 2100.0f, 30.0f, 30.0f), {355, 105, white}},
        EdgeCase{"bottom", at(1100.0f, 1980.0f, 30.0f, 30.0f), {105, 5, white}},
        EdgeCase{"top", at(1100.0f, 2350.0f, 30.0f, 30.0f), {105, 355, white}},
        EdgeCase{"tall from far below", at(1200.0f, 1500.0f, 10.0f, 520.0f), {205, 5, white}},
        // Its position is far left of the view; turned a quarter, it reaches in.
        EdgeCase{"turned in from the left",
                 at(950.0f, 2100.0f, 30.0f, 200.0f, -90.0f),
                 {10, 95, white}}),
    [](const testing::TestParamInfo<EdgeCase>& edge) {
        std::string name = edge.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST_F(SpriteBatchTest, UploadsOnlyWhatChangedAndDrawsOnceWhenAllShows) {
    SpriteBatch batch(m_atlas);
    std::vector<SpriteId> ids;
    // 50 × 50 sprites of 4 × 4 over the window, every one of them seen.
    for (int row = 0; row < 50; ++row) {
        for (int column = 0; column < 50; ++column) {
            ids.push_back(batch.add(sprite("white", static_cast<float>(column * 6),
                                           static_cast<float>(row * 6), 4.0f, 4.0f)));
        }
    }
    const Recorder recorder;
    draw(batch);
    EXPECT_EQ(uploadedBytes, 2500 * InstanceBytes);
    EXPECT_EQ(drawnInstances, std::vector<GLsizei>{2500});

    recorder.reset();
    draw(batch);
    EXPECT_EQ(uploadCalls, 0u) << "nothing changed";
    EXPECT_EQ(drawnInstances, std::vector<GLsizei>{2500});

    // A new tint keeps its place in the order: its instance alone goes up.
    Sprite tinted = batch.get(ids[1234]);
    tinted.tint = {0.0f, 0.0f, 1.0f, 1.0f};
    batch.set(ids[1234], tinted);
    recorder.reset();
    draw(batch);
    EXPECT_EQ(uploadCalls, 1u);
    EXPECT_EQ(uploadedBytes, InstanceBytes);
    EXPECT_EQ(pixel(34 * 6 + 1, 24 * 6 + 1), blue);

    // Moved past its 3 neighbours on the right along its row: those 4 instances, in one run.
    Sprite moved = batch.get(ids[10]);
    moved.position.x += 19.0f;
    batch.set(ids[10], moved);
    // Far apart in the order, two changes are two runs.
    for (const std::size_t i : {100u, 2000u}) {
        Sprite faded = batch.get(ids[i]);
        faded.tint.a = 0.5f;
        batch.set(ids[i], faded);
    }
    recorder.reset();
    draw(batch);
    EXPECT_EQ(uploadCalls, 3u);
    EXPECT_EQ(uploadedBytes, 6 * InstanceBytes);
    EXPECT_EQ(pixel(10 * 6 + 19, 1), white);
    EXPECT_EQ(pixel(10 * 6 + 1, 1), none);
}

TEST_F(SpriteBatchTest, RefusesIdsItDoesNotHoldAndRectanglesOutsideItsAtlas) {
    SpriteBatch batch(m_atlas);
    const SpriteId kept = batch.add(sprite("red", 0.0f, 0.0f, 1.0f, 1.0f));
    const SpriteId removed = batch.add(sprite("red", 0.0f, 0.0f, 1.0f, 1.0f));
    batch.remove(removed);
    Sprite outside = sprite("red", 0.0f, 0.0f, 1.0f, 1.0f);
    outside.rect = {0, 0, static_cast<std::uint16_t>(m_atlas.width() + 1), 1};
    const std::string rectangle =
        "rectangle 0, 0, " + std::to_string(m_atlas.width() + 1) + " x 1 is outside the atlas of " +
        std::to_string(m_atlas.width()) + " x " + std::to_string(m_atlas.height());
    const Sprite fine = sprite("blue", 0.0f, 0.0f, 1.0f, 1.0f);
    const std::vector<std::pair<std::function<void()>, std::string>> refused = {
        {[&] { batch.get(removed); }, "no sprite 1.1 in the batch"},
        {[&] { batch.set(removed, fine); }, "no sprite 1.1 in the batch"},
        {[&] { batch.remove(removed); }, "no sprite 1.1 in the batch"},
        {[&] {
             batch.get({7, 1});
         },
         "no sprite 7.1 in the batch"},
        {[&] {
             batch.get({0, 2});
         },
         "no sprite 0.2 in the batch"},
        {[&] { batch.add(outside); }, rectangle},
        {[&] { batch.set(kept, outside); }, rectangle},
    };
    for (const auto& [action, message] : refused) {
        try {
            action();
            ADD_FAILURE() << "nothing thrown; expected " << message;
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.get(kept).rect, m_atlas.rect("red"));
}

// The batch keeps the atlas's texture: the atlas may go first, and the image group and the
// batch share a layer in key order.
TEST_F(SpriteBatchTest, OutlivesItsAtlasAndSharesALayerWithImageGroups) {
    auto atlas = std::make_unique<Atlas>(
        std::vector<std::pair<std::string, TextureBuffer>>{{"blue", texels(1, 1, {blue})}});
    const auto batch = std::make_unique<SpriteBatch>(*atlas);
    Sprite square;
    square.position = {120.0f, 120.0f};
    square.size = {40.0f, 40.0f};
    square.rect = atlas->rect("blue");
    batch->add(square);
    atlas.reset();

    const Texture redTexture = plain(red);
    Image image(redTexture);
    image.setPosition({100.0f, 100.0f});
    image.setSize({40.0f, 40.0f});
    ImageGroup group;
    group.add(image);
    Layer layer(m_renderer);
    layer.push(0, group);
    layer.push(1, *batch);
    layer.draw(test::window(), {});
    EXPECT_EQ(pixel(130, 130), blue);
    EXPECT_EQ(pixel(110, 110), red);
    layer.push(0, *batch);
    layer.push(1, group);
    layer.draw(test::window(), {});
    EXPECT_EQ(pixel(130, 130), red);
    EXPECT_EQ(pixel(150, 150), blue);
}

} // namespace
} // namespace kelo
