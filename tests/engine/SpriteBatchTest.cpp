#include <kelo/engine/SpriteBatch.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Layer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Context.hpp>
#include <kelo/scene/Animation.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <unistd.h>

namespace kelo {
namespace {

using test::pixel;
using test::plain;
using test::Rgba;

const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255},
    white{255, 255, 255, 255}, yellow{255, 255, 0, 255}, none{0, 0, 0, 0};

// What reached OpenGL while a recorder is alive: bytes written into buffers, and the sprites each
// draw drew, four vertices or six indices a sprite.
std::size_t uploadCalls = 0;
std::size_t uploadedBytes = 0;
std::vector<GLsizei> drawnSprites;
PFNGLBUFFERSUBDATAPROC realBufferSubData = nullptr;
PFNGLBUFFERDATAPROC realBufferData = nullptr;
PFNGLMAPBUFFERPROC realMapBuffer = nullptr;
PFNGLMAPBUFFERRANGEPROC realMapBufferRange = nullptr;
PFNGLDRAWARRAYSINSTANCEDPROC realDrawArrays = nullptr;
PFNGLDRAWELEMENTSINSTANCEDPROC realDrawElements = nullptr;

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
void GLAPIENTRY recordDrawArrays(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    drawnSprites.push_back(mode == GL_QUADS && instances == 1 ? count / 4 : -1);
    realDrawArrays(mode, first, count, instances);
}
void GLAPIENTRY recordDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices,
                                   GLsizei instances) {
    drawnSprites.push_back(mode == GL_TRIANGLES && instances == 1 ? count / 6 : -1);
    realDrawElements(mode, count, type, indices, instances);
}

/// Swaps the loader's entry points for recording ones while alive.
class Recorder {
public:
    Recorder() {
        realBufferSubData = glBufferSubData;
        realBufferData = glBufferData;
        realMapBuffer = glMapBuffer;
        realMapBufferRange = glMapBufferRange;
        realDrawArrays = glDrawArraysInstanced;
        realDrawElements = glDrawElementsInstanced;
        glBufferSubData = recordBufferSubData;
        glBufferData = recordBufferData;
        glMapBuffer = recordMapBuffer;
        glMapBufferRange = recordMapBufferRange;
        glDrawArraysInstanced = recordDrawArrays;
        glDrawElementsInstanced = recordDrawElements;
        reset();
    }
    ~Recorder() {
        glBufferSubData = realBufferSubData;
        glBufferData = realBufferData;
        glMapBuffer = realMapBuffer;
        glMapBufferRange = realMapBufferRange;
        glDrawArraysInstanced = realDrawArrays;
        glDrawElementsInstanced = realDrawElements;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void reset() const {
        uploadCalls = 0;
        uploadedBytes = 0;
        drawnSprites.clear();
    }
};

/// Bytes of one vertex, its corner placed, and of a sprite's four, in a batch without
/// animations; a sprite's four in a batch with them, each holding the sprite's data.
constexpr std::size_t VertexBytes = 5 * sizeof(float);
constexpr std::size_t SpriteBytes = 4 * VertexBytes;
constexpr std::size_t AnimatedSpriteBytes = 4 * 11 * sizeof(float);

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
    test::caseName<ShapeCase>);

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
    test::caseName<TintCase>);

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
    for (const GLsizei count : drawnSprites) {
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
    test::caseName<EdgeCase>);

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
    // Without quads, with the indices of two triangles a sprite.
    const std::size_t indexBytes = Context::Current().hasQuads() ? 0 : 6 * sizeof(GLuint);
    EXPECT_EQ(uploadedBytes, 2500 * (SpriteBytes + indexBytes));
    EXPECT_EQ(drawnSprites, std::vector<GLsizei>{2500});

    recorder.reset();
    draw(batch);
    EXPECT_EQ(uploadCalls, 0u) << "nothing changed";
    EXPECT_EQ(drawnSprites, std::vector<GLsizei>{2500});

    // A new tint keeps its place in the order: its instance alone goes up.
    Sprite tinted = batch.get(ids[1234]);
    tinted.tint = {0.0f, 0.0f, 1.0f, 1.0f};
    batch.set(ids[1234], tinted);
    recorder.reset();
    draw(batch);
    EXPECT_EQ(uploadCalls, 1u);
    EXPECT_EQ(uploadedBytes, SpriteBytes);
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
    EXPECT_EQ(uploadedBytes, 6 * SpriteBytes);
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

/// 1,600 overlapping sprites of 14 × 14 on a grid 8 apart, in five colours, every fourth
/// column of ten at depth 1: enough for the order to span several blocks, and any sprite drawn
/// out of order changes the picture.
std::vector<Sprite> overlapping(const Atlas& atlas) {
    const char* const names[] = {"red", "green", "blue", "yellow", "white"};
    std::vector<Sprite> sprites;
    for (int i = 0; i < 1600; ++i) {
        const int column = i % 40;
        const int row = i / 40;
        Sprite made;
        made.position = {static_cast<float>(20 + column * 8), static_cast<float>(20 + row * 8)};
        made.size = {14.0f, 14.0f};
        made.rect = atlas.rect(names[(column + 2 * row) % 5]);
        made.depth = column / 10 == 2 ? 1.0f : 0.0f;
        sprites.push_back(made);
    }
    return sprites;
}

struct EditCase {
    const char* name;
    // Edits a batch holding `overlapping` under `ids`, drawing it with `draw` where the case
    // says; keeps `ids` the ids held, in any order.
    std::function<void(SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas& atlas,
                       const std::function<void()>& draw)>
        edit;
};

void PrintTo(const EditCase& edit, std::ostream* out) {
    *out << edit.name;
}

class SpriteBatchEdits : public SpriteBatchTest, public testing::WithParamInterface<EditCase> {
protected:
    void TearDown() override {
        m_renderer.view().setPosition({0.0f, 0.0f});
        m_renderer.view().setDimension({360.0f, 360.0f});
        SpriteBatchTest::TearDown();
    }
};

Sprite moved(Sprite sprite, glm::vec2 by) {
    sprite.position += by;
    return sprite;
}

// Whatever the edits and draws before, the batch draws what a batch built from scratch with the
// same sprites draws, in view and zoomed out.
TEST_P(SpriteBatchEdits, DrawWhatTheSameSpritesBuiltFromScratchDraw) {
    SpriteBatch batch(m_atlas);
    std::vector<SpriteId> ids;
    for (const Sprite& made : overlapping(m_atlas)) {
        ids.push_back(batch.add(made));
    }
    GetParam().edit(batch, ids, m_atlas, [&] { draw(batch); });
    // Equal keys go by slot: the sprites are added again in the order of their slots.
    std::sort(ids.begin(), ids.end(),
              [](const SpriteId& a, const SpriteId& b) { return a.slot < b.slot; });
    SpriteBatch scratch(m_atlas);
    for (const SpriteId& id : ids) {
        scratch.add(batch.get(id));
    }
    ASSERT_EQ(batch.size(), ids.size());
    for (const float zoom : {1.0f, 0.5f}) {
        m_renderer.view().zoom(zoom);
        draw(scratch);
        const std::vector<Rgba> expected = test::pixels(360, 360);
        draw(batch);
        const std::vector<Rgba> drawn = test::pixels(360, 360);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            differing += expected[i] != drawn[i];
        }
        EXPECT_EQ(differing, 0u) << "zoomed by " << zoom;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SpriteBatchEdits,
    testing::Values(
        EditCase{"a sprite removed from the middle",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     batch.remove(ids[820]);
                     ids.erase(ids.begin() + 820);
                 }},
        EditCase{"the first and last drawn removed",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     batch.remove(ids.back());
                     batch.remove(ids.front());
                     ids.pop_back();
                     ids.erase(ids.begin());
                 }},
        EditCase{"sprites added after a draw when the store grows",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas& atlas, auto draw) {
                     draw();
                     const std::vector<Sprite> more = overlapping(atlas);
                     for (std::size_t i = 0; i < 1000; ++i) {
                         ids.push_back(batch.add(moved(more[i * 37 % more.size()], {3, 5})));
                     }
                 }},
        EditCase{"one added after a draw sorting among earlier ones",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     ids.push_back(batch.add(moved(batch.get(ids[700]), {4, 4})));
                 }},
        EditCase{"a changed range inside another",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     // From near the bottom to near the top, and within that stretch a short
                     // move down.
                     batch.set(ids[45], moved(batch.get(ids[45]), {3, 280}));
                     batch.set(ids[800], moved(batch.get(ids[800]), {-5, -12}));
                 }},
        EditCase{"moved to the front, to the back and across depths",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     batch.set(ids[300], moved(batch.get(ids[300]), {0, 400}));
                     batch.set(ids[1300], moved(batch.get(ids[1300]), {0, -400}));
                     for (const std::size_t i : {505u, 506u, 521u, 1111u}) {
                         Sprite deeper = batch.get(ids[i]);
                         deeper.depth = deeper.depth == 0.0f ? 1.0f : -1.0f;
                         batch.set(ids[i], deeper);
                     }
                 }},
        EditCase{"a freed slot taken by a sprite elsewhere in the order",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     const Sprite other = moved(batch.get(ids[10]), {0, 250});
                     batch.remove(ids[1200]);
                     ids[1200] = batch.add(other);
                 }},
        EditCase{"a tenth moved a pixel and a tenth a row, twice",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     for (int frame = 0; frame < 2; ++frame) {
                         draw();
                         for (std::size_t i = 0; i < ids.size(); i += 10) {
                             batch.set(ids[i], moved(batch.get(ids[i]), {1, 0}));
                             batch.set(ids[i + 5], moved(batch.get(ids[i + 5]), {0, 8}));
                         }
                     }
                 }},
        EditCase{"a tenth moved to and fro ten times between draws, some left moved",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     for (int time = 0; time < 10; ++time) {
                         for (std::size_t i = 3; i < ids.size(); i += 10) {
                             const glm::vec2 by =
                                 time % 2 == 0 ? glm::vec2(1, 0) : glm::vec2(-1, 0);
                             batch.set(ids[i], moved(batch.get(ids[i]), by));
                         }
                     }
                     for (std::size_t i = 3; i < ids.size(); i += 40) {
                         batch.set(ids[i], moved(batch.get(ids[i]), {2, 16}));
                     }
                 }},
        EditCase{"most removed, then some added back",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas& atlas, auto draw) {
                     draw();
                     for (std::size_t i = 0; i < 1500; ++i) {
                         batch.remove(ids.back());
                         ids.pop_back();
                         if (i % 300 == 0) {
                             draw();
                         }
                     }
                     const std::vector<Sprite> more = overlapping(atlas);
                     for (std::size_t i = 0; i < 200; ++i) {
                         ids.push_back(batch.add(more[i * 7]));
                     }
                 }},
        EditCase{"edited out of view, then seen",
                 [](SpriteBatch& batch, std::vector<SpriteId>& ids, const Atlas&, auto draw) {
                     draw();
                     for (std::size_t i = 0; i < ids.size(); i += 3) {
                         batch.set(ids[i], moved(batch.get(ids[i]), {-2, 9}));
                     }
                     batch.remove(ids[900]);
                     ids.erase(ids.begin() + 900);
                 }}),
    test::caseName<EditCase>);

const Rgba magenta{255, 0, 255, 255}, cyan{0, 255, 255, 255};

/// A page larger than the fixture's atlas: "wide", 40 × 40 texels whose quadrants are, bottom
/// row first, cyan, magenta / yellow, blue; and "cyan" alone.
Atlas widePage() {
    std::vector<Rgba> colours;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            colours.push_back(y < 20 ? (x < 20 ? cyan : magenta) : (x < 20 ? yellow : blue));
        }
    }
    return Atlas({{"wide", texels(40, 40, colours)}, {"cyan", texels(1, 1, {cyan})}});
}

Sprite onPage(Sprite sprite, const Atlas& atlas, const std::string& name, std::uint16_t page) {
    sprite.rect = atlas.rect(name);
    sprite.page = page;
    return sprite;
}

// A page larger than the first comes after sprites of the first were drawn, then a smaller one:
// each sprite shows its own page's picture, mirrored as asked, and the three overlapping go by
// the one order whatever their pages, in one draw.
TEST_F(SpriteBatchTest, SpritesOfEveryPageShowTheirPicturesInOneOrderAndOneDraw) {
    const Atlas wide = widePage();
    const Atlas small({{"magenta", texels(1, 1, {magenta})}});
    SpriteBatch batch(m_atlas);
    batch.add(sprite("quad", 20.0f, 20.0f, 40.0f, 40.0f));
    draw(batch);
    EXPECT_EQ(batch.addPage(wide), 1u);
    EXPECT_EQ(batch.addPage(small), 2u);
    EXPECT_EQ(batch.pages(), 3u);
    Sprite mirrored = onPage(sprite("red", 100.0f, 100.0f, 40.0f, 40.0f), wide, "wide", 1);
    mirrored.mirrorHorizontally = true;
    batch.add(mirrored);
    batch.add(onPage(sprite("red", 200.0f, 120.0f, 30.0f, 30.0f), small, "magenta", 2));
    batch.add(sprite("red", 210.0f, 110.0f, 30.0f, 30.0f));
    batch.add(onPage(sprite("red", 220.0f, 100.0f, 30.0f, 30.0f), wide, "cyan", 1));
    const Recorder recorder;
    draw(batch);
    EXPECT_EQ(drawnSprites, std::vector<GLsizei>{5});
    const std::vector<Sample> samples = {{20, 20, red},       {59, 20, green},     {20, 59, blue},
                                         {59, 59, white},     {100, 100, magenta}, {139, 100, cyan},
                                         {100, 139, blue},    {139, 139, yellow},  {140, 120, none},
                                         {205, 145, magenta}, {215, 125, red},     {225, 115, cyan},
                                         {235, 135, red},     {245, 105, cyan}};
    for (const Sample& sample : samples) {
        EXPECT_EQ(pixel(sample.x, sample.y), sample.colour) << sample.x << ", " << sample.y;
    }
}

// A field's alpha says inside (1) or outside (0); each page's own decides, thresholded there.
TEST_F(SpriteBatchTest, DistanceFieldsOfEveryPageAreReadFromTheirOwnPage) {
    const Atlas fields({{"outside", texels(2, 2, {none, none, none, none})},
                        {"inside", texels(2, 2, {white, white, white, white})}});
    SpriteBatch batch(m_atlas);
    batch.setDistanceField(true);
    batch.addPage(fields);
    for (const auto& [x, name, page] :
         {std::tuple{20.0f, "outside", 1}, {60.0f, "inside", 1}, {100.0f, "quad", 0}}) {
        Sprite field = onPage(sprite("red", x, 20.0f, 30.0f, 30.0f), page == 1 ? fields : m_atlas,
                              name, std::uint16_t(page));
        field.tint = Blue;
        batch.add(field);
    }
    draw(batch);
    EXPECT_EQ(pixel(35, 35), none);
    EXPECT_EQ(pixel(75, 35), blue);
    EXPECT_EQ(pixel(115, 35), blue);
}

// Culling keeps a margin of how far sprites reach from their positions: a sprite that a set
// makes larger or turns must show where it now reaches.
TEST_F(SpriteBatchTest, ASpriteGrownOrTurnedBySetShowsWhereItNowReaches) {
    SpriteBatch batch(m_atlas);
    const SpriteId grown = batch.add(sprite("red", -400.0f, 100.0f, 10.0f, 10.0f));
    const SpriteId turned = batch.add(sprite("blue", 100.0f, 500.0f, 300.0f, 10.0f));
    draw(batch);
    EXPECT_EQ(pixel(20, 105), none);
    Sprite wide = batch.get(grown);
    wide.size = {440.0f, 10.0f};
    batch.set(grown, wide);
    Sprite down = batch.get(turned);
    down.rotation = -90.0f;
    batch.set(turned, down);
    draw(batch);
    EXPECT_EQ(pixel(20, 105), red);
    EXPECT_EQ(pixel(105, 300), blue);
}

class SpriteBatchPages : public SpriteBatchTest {
protected:
    void TearDown() override {
        m_renderer.view().setPosition({0.0f, 0.0f});
        m_renderer.view().setDimension({360.0f, 360.0f});
        SpriteBatchTest::TearDown();
    }
};

// Sprites moved between pages, across depths, removed and added, with a third page coming after
// draws: the batch draws what a batch of the same pages built from scratch draws.
TEST_F(SpriteBatchPages, EditsAcrossPagesDrawWhatTheSameSpritesBuiltFromScratchDraw) {
    const Atlas wide = widePage();
    const Atlas larger({{"magenta", texels(1, 1, {magenta})},
                        {"blank", texels(60, 60, std::vector<Rgba>(3600, none))}});
    SpriteBatch batch(m_atlas);
    batch.addPage(wide);
    std::vector<SpriteId> ids;
    const std::vector<Sprite> sprites = overlapping(m_atlas);
    for (std::size_t i = 0; i < sprites.size(); ++i) {
        ids.push_back(batch.add(i % 3 == 0 ? onPage(sprites[i], wide, "cyan", 1) : sprites[i]));
    }
    draw(batch);
    batch.set(ids[100], onPage(batch.get(ids[100]), wide, "wide", 1));
    batch.set(ids[3], onPage(moved(batch.get(ids[3]), {0, 200}), m_atlas, "red", 0));
    Sprite deeper = onPage(batch.get(ids[505]), wide, "cyan", 1);
    deeper.depth = 1.0f;
    batch.set(ids[505], deeper);
    batch.remove(ids.front());
    batch.remove(ids.back());
    ids.pop_back();
    ids.erase(ids.begin());
    ids.push_back(batch.add(onPage(moved(sprites[700], {4, 4}), wide, "wide", 1)));
    draw(batch);
    EXPECT_EQ(batch.addPage(larger), 2u);
    batch.set(ids[800], onPage(batch.get(ids[800]), larger, "magenta", 2));
    batch.set(ids[801], onPage(batch.get(ids[801]), m_atlas, "blue", 0));

    std::sort(ids.begin(), ids.end(),
              [](const SpriteId& a, const SpriteId& b) { return a.slot < b.slot; });
    SpriteBatch scratch(m_atlas);
    scratch.addPage(wide);
    scratch.addPage(larger);
    for (const SpriteId& id : ids) {
        scratch.add(batch.get(id));
    }
    for (const float zoom : {1.0f, 0.5f}) {
        m_renderer.view().zoom(zoom);
        draw(scratch);
        const std::vector<Rgba> expected = test::pixels(360, 360);
        draw(batch);
        const std::vector<Rgba> drawn = test::pixels(360, 360);
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            differing += expected[i] != drawn[i];
        }
        EXPECT_EQ(differing, 0u) << "zoomed by " << zoom;
        EXPECT_GT(std::count(drawn.begin(), drawn.end(), cyan), 0) << "zoomed by " << zoom;
        EXPECT_GT(std::count(drawn.begin(), drawn.end(), magenta), 0) << "zoomed by " << zoom;
    }
}

TEST_F(SpriteBatchTest, RefusesPagesItDoesNotHoldAndRectanglesOutsideTheirPage) {
    const Atlas tiny(1, 1);
    SpriteBatch batch(m_atlas);
    const SpriteId kept = batch.add(sprite("quad", 0.0f, 0.0f, 1.0f, 1.0f));
    const auto refused = [](const std::function<void()>& action, const std::string& message) {
        try {
            action();
            ADD_FAILURE() << "nothing thrown; expected " << message;
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(error.what(), message);
        }
    };
    Sprite later = sprite("quad", 0.0f, 0.0f, 1.0f, 1.0f);
    later.rect = {0, 0, 1, 1};
    later.page = 1;
    refused([&] { batch.add(later); }, "no page 1 in a batch of 1");
    refused([&] { batch.set(kept, later); }, "no page 1 in a batch of 1");
    batch.addPage(tiny);
    // A rectangle of the first page that the second is too small for.
    const Sprite outside = onPage(later, m_atlas, "quad", 1);
    const Atlas::Rect& quad = m_atlas.rect("quad");
    const std::string rectangle = "rectangle " + std::to_string(quad.x) + ", " +
                                  std::to_string(quad.y) + ", 2 x 2 is outside the atlas of 1 x 1";
    refused([&] { batch.add(outside); }, rectangle);
    refused([&] { batch.set(kept, outside); }, rectangle);
    EXPECT_EQ(batch.size(), 1u);
    EXPECT_EQ(batch.get(kept).page, 0u);

    while (batch.pages() < SpriteBatch::MaxPages) {
        batch.addPage(tiny);
    }
    EXPECT_THROW(batch.addPage(tiny), std::length_error);
    EXPECT_EQ(batch.pages(), SpriteBatch::MaxPages);
}

// Everything that is drawn in order: by decreasing depth, y and x with NaN after every number,
// then by slot.
bool drawnBefore(const std::pair<Sprite, std::uint32_t>& a,
                 const std::pair<Sprite, std::uint32_t>& b) {
    const auto rank = [](float value) {
        return std::isnan(value) ? std::make_pair(1, 0.0f) : std::make_pair(0, -value);
    };
    return std::make_tuple(rank(a.first.depth), rank(a.first.position.y), rank(a.first.position.x),
                           a.second) < std::make_tuple(rank(b.first.depth),
                                                       rank(b.first.position.y),
                                                       rank(b.first.position.x), b.second);
}

/// The tag a sprite carries in its tint's bytes.
glm::vec4 tag(std::uint32_t value) {
    return glm::vec4(static_cast<float>(value & 255u), static_cast<float>(value >> 8 & 255u),
                     static_cast<float>(value >> 16 & 255u), 255.0f) /
           255.0f;
}

/// The tags of the sprites the last draw drew, in order, read back from the buffer it drew; a
/// sprite whose four vertices disagree reads as no tag.
std::vector<std::uint32_t> drawnTags() {
    std::size_t count = 0;
    for (const GLsizei sprites : drawnSprites) {
        count += static_cast<std::size_t>(sprites);
    }
    std::vector<std::uint32_t> values(count * SpriteBytes / sizeof(std::uint32_t));
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * SpriteBytes),
                       values.data());
    const auto tint = [&](std::size_t vertex) {
        // The tint is the last of the vertex's words, four bytes in order.
        const std::uint32_t word = values[(vertex + 1) * VertexBytes / sizeof(std::uint32_t) - 1];
        unsigned char bytes[4];
        std::memcpy(bytes, &word, sizeof bytes);
        return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
               std::uint32_t{bytes[2]} << 16;
    };
    std::vector<std::uint32_t> tags;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t first = tint(i * 4);
        const bool same =
            tint(i * 4 + 1) == first && tint(i * 4 + 2) == first && tint(i * 4 + 3) == first;
        tags.push_back(same ? first : std::numeric_limits<std::uint32_t>::max());
    }
    return tags;
}

struct RandomEditCase {
    const char* name;
    int every; // edits between draws
    int run;   // draws in one view before it changes, from the part to the whole and back
};

void PrintTo(const RandomEditCase& edits, std::ostream* out) {
    *out << edits.name;
}

class SpriteBatchRandomEdits : public SpriteBatchTest,
                               public testing::WithParamInterface<RandomEditCase> {};

// Random adds, removes and moves of every size, NaN depths among them, drawn now in full and now
// in part: what is drawn is always the plain sort of what the batch holds, or a part of it in
// that order holding everything inside the view. Drawn again in one view, a draw takes from the
// last what no edit in view touched; the edits made out of view show once the view takes them in.
TEST_P(SpriteBatchRandomEdits, DrawInThePlainSortsOrder) {
    const RandomEditCase& edits = GetParam();
    SpriteBatch batch(m_atlas);
    std::mt19937 random(24);
    const auto pick = [&](int below) {
        return std::uniform_int_distribution<int>(0, below - 1)(random);
    };
    const float depths[] = {0.0f, 1.0f, -1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    std::uint32_t tags = 0;
    std::vector<std::pair<SpriteId, std::uint32_t>> held; // id and tag
    std::vector<Sprite> byTag;
    const auto place = [&](Sprite& sprite) {
        sprite.position = {static_cast<float>(4 * pick(86)), static_cast<float>(4 * pick(86))};
        sprite.depth = depths[pick(10) < 8 ? 0 : pick(5)];
    };
    const auto inside = [](const Sprite& made) {
        return made.position.x >= 180.0f && made.position.y >= 180.0f;
    };
    const Recorder recorder;
    for (int edit = 1; edit <= 20'000; ++edit) {
        const int what = pick(100);
        if (held.size() < 100 || (what < 40 && held.size() < 3000)) {
            Sprite made = sprite("white", 0.0f, 0.0f, 8.0f, 8.0f);
            place(made);
            made.tint = tag(tags);
            held.emplace_back(batch.add(made), tags++);
            byTag.push_back(made);
        } else if (what < 65) {
            const std::size_t i = static_cast<std::size_t>(pick(static_cast<int>(held.size())));
            batch.remove(held[i].first);
            held[i] = held.back();
            held.pop_back();
        } else {
            auto& [id, value] = held[static_cast<std::size_t>(pick(static_cast<int>(held.size())))];
            Sprite& changed = byTag[value];
            switch (pick(4)) {
            case 0:
                changed.position.x += 1.0f;
                break; // a pixel
            case 1:
                changed.position.y -= 4.0f;
                break; // a row
            case 2:
                place(changed);
                break; // anywhere
            default:
                changed.depth = depths[pick(5)];
                break;
            }
            batch.set(id, changed);
        }
        if (edit % edits.every != 0) {
            continue;
        }
        // Runs of draws show only the upper right part of the sprites.
        const bool part = edit / edits.every / edits.run % 2 == 0;
        m_renderer.view().setPosition(part ? glm::vec2(180.0f) : glm::vec2(0.0f));
        recorder.reset();
        draw(batch);
        const std::vector<std::uint32_t> drawn = drawnTags();
        std::vector<std::pair<SpriteId, std::uint32_t>> expected = held;
        std::sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
            return drawnBefore({byTag[a.second], a.first.slot}, {byTag[b.second], b.first.slot});
        });
        std::vector<std::uint32_t> plain;
        for (const auto& [id, value] : expected) {
            if (!part || inside(byTag[value])) {
                plain.push_back(value);
            }
        }
        if (!part) {
            ASSERT_EQ(drawn, plain) << "after edit " << edit;
            continue;
        }
        // In part: the drawn tags hold the inside ones, in the same order among them.
        std::vector<std::uint32_t> insideDrawn;
        for (const std::uint32_t value : drawn) {
            if (inside(byTag[value])) {
                insideDrawn.push_back(value);
            }
        }
        ASSERT_EQ(insideDrawn, plain) << "after edit " << edit;
        ASSERT_LT(drawn.size(), held.size()) << "after edit " << edit;
    }
    m_renderer.view().setPosition({0.0f, 0.0f});
}

INSTANTIATE_TEST_SUITE_P(TwentyThousand, SpriteBatchRandomEdits,
                         testing::Values(RandomEditCase{"the view changing at every draw", 250, 1},
                                         RandomEditCase{"runs of draws in one view", 20, 8}));

struct OddCase {
    const char* name;
    std::function<void(Sprite&)> change; // applied to a green sprite over (120, 95) 40 × 40
    Rgba overlap;                        // at (130, 110), where it, red and blue all overlap
};

void PrintTo(const OddCase& odd, std::ostream* out) {
    *out << odd.name;
}

class SpriteBatchOddFloats : public SpriteBatchTest, public testing::WithParamInterface<OddCase> {};

// A NaN or an infinity anywhere in a sprite is data: the draw ends, the other sprites are drawn
// as they would be without it, and the odd sprite keeps its place in the order, NaN after every
// number.
TEST_P(SpriteBatchOddFloats, DrawAndKeepTheOrder) {
    SpriteBatch batch(m_atlas);
    batch.add(sprite("red", 100.0f, 100.0f, 40.0f, 40.0f));
    Sprite odd = sprite("green", 120.0f, 95.0f, 40.0f, 40.0f);
    GetParam().change(odd);
    const SpriteId id = batch.add(odd);
    batch.add(sprite("blue", 110.0f, 90.0f, 40.0f, 40.0f));
    draw(batch);
    EXPECT_EQ(pixel(130, 110), GetParam().overlap);
    EXPECT_EQ(pixel(105, 135), red);
    EXPECT_EQ(pixel(115, 92), blue);
    // Edited again and removed, it leaves the others as they were.
    batch.set(id, odd);
    draw(batch);
    EXPECT_EQ(pixel(130, 110), GetParam().overlap);
    batch.remove(id);
    draw(batch);
    EXPECT_EQ(pixel(130, 110), blue);
    EXPECT_EQ(pixel(150, 130), none);
}

constexpr float Infinity = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Values, SpriteBatchOddFloats,
    testing::Values(
        OddCase{"a NaN depth, after every number", [](Sprite& s) { s.depth = NaN; }, green},
        OddCase{"an infinite depth, first", [](Sprite& s) { s.depth = Infinity; }, blue},
        OddCase{"a depth of minus infinity, last", [](Sprite& s) { s.depth = -Infinity; }, green},
        // Not drawn, nowhere to be seen.
        OddCase{"a NaN x", [](Sprite& s) { s.position.x = NaN; }, blue},
        OddCase{"a NaN y", [](Sprite& s) { s.position.y = NaN; }, blue},
        OddCase{"an infinite y", [](Sprite& s) { s.position.y = Infinity; }, blue},
        OddCase{"an x of minus infinity", [](Sprite& s) { s.position.x = -Infinity; }, blue},
        // Drawn first, under the others, whatever it covers.
        OddCase{"a NaN size",
                [](Sprite& s) {
                    s.size = {NaN, NaN};
                    s.depth = 1.0f;
                },
                blue},
        OddCase{"an infinite size",
                [](Sprite& s) {
                    s.size = {Infinity, Infinity};
                    s.depth = 1.0f;
                },
                blue},
        OddCase{"a NaN rotation",
                [](Sprite& s) {
                    s.rotation = NaN;
                    s.depth = 1.0f;
                },
                blue}),
    test::caseName<OddCase>);

TEST_F(SpriteBatchTest, AnIdOfAnotherBatchNamesNothingThere) {
    SpriteBatch mine(m_atlas);
    SpriteBatch other(m_atlas);
    const SpriteId kept = mine.add(sprite("red", 0.0f, 0.0f, 1.0f, 1.0f));
    const SpriteId foreign = other.add(sprite("blue", 0.0f, 0.0f, 1.0f, 1.0f));
    ASSERT_EQ(foreign.slot, kept.slot);
    const std::string message = "sprite " + foreign.str() + " is of batch " +
                                std::to_string(foreign.batch) + ", not of batch " +
                                std::to_string(kept.batch);
    const std::vector<std::function<void()>> refused = {
        [&] { mine.get(foreign); },
        [&] { mine.set(foreign, sprite("green", 0.0f, 0.0f, 1.0f, 1.0f)); },
        [&] { mine.remove(foreign); }};
    for (const auto& action : refused) {
        try {
            action();
            ADD_FAILURE() << "nothing thrown";
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    EXPECT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine.get(kept).rect, m_atlas.rect("red"));
    EXPECT_EQ(other.get(foreign).rect, m_atlas.rect("blue"));
}

// Three frames of unequal lengths in colours of their own, so that a wrong boundary shows.
std::vector<Animation::Frame> colourFrames(const Atlas& atlas) {
    return {{.rect = atlas.rect("red"), .duration = 100, .offset = {}},
            {.rect = atlas.rect("green"), .duration = 50, .offset = {}},
            {.rect = atlas.rect("blue"), .duration = 200, .offset = {}}};
}

struct PlayCase {
    const char* name;
    Animation::Direction direction;
    std::uint32_t plays;
    float rate;
};

void PrintTo(const PlayCase& play, std::ostream* out) {
    *out << play.name;
}

class SpriteBatchPlays : public SpriteBatchTest, public testing::WithParamInterface<PlayCase> {};

TEST_P(SpriteBatchPlays, ShowOnTheGpuTheFrameTheCpuQueryNamesAroundEveryBoundary) {
    const PlayCase& play = GetParam();
    SpriteBatch batch(m_atlas);
    const Animation animation(colourFrames(m_atlas), play.direction, play.plays);
    const std::uint32_t number = batch.addAnimation(animation);
    // Into the animation's own time: before its start, and just before, at and just after every
    // step's end over three plays, a finite one's end among them.
    std::vector<double> times = {-10.0, 0.0, 0.5};
    double end = 0.0;
    for (int round = 0; round < 3; ++round) {
        for (const std::uint32_t frame : animation.order()) {
            end += animation.frames()[frame].duration;
            for (const double near : {-0.5, 0.0, 0.5}) {
                times.push_back(end + near);
            }
        }
    }
    // One draw at one time: each sprite started so that it is that far into its animation.
    constexpr float Now = 10000.0f;
    const auto at = [](std::size_t i) { return glm::ivec2(i % 40 * 9, i / 40 * 9); };
    std::vector<SpriteId> ids;
    for (std::size_t i = 0; i < times.size(); ++i) {
        Sprite played = sprite("yellow", float(at(i).x), float(at(i).y), 8.0f, 8.0f);
        played.animation = number;
        played.rate = play.rate;
        played.start = Now - static_cast<float>(times[i] / play.rate);
        ids.push_back(batch.add(played));
    }
    batch.setTime(Now);
    draw(batch);
    const Rgba colours[] = {red, green, blue};
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::size_t frame = batch.frameAt(ids[i], Now);
        EXPECT_EQ(frame, animation.frameAt(times[i])) << "at " << times[i] << " ms";
        EXPECT_EQ(batch.finished(ids[i], Now), animation.finished(times[i]))
            << "at " << times[i] << " ms";
        EXPECT_EQ(pixel(at(i).x + 4, at(i).y + 4), colours[frame]) << "at " << times[i] << " ms";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpriteBatchPlays,
    testing::Values(
        PlayCase{"ForwardLooping", Animation::Direction::Forward, 0, 1.0f},
        PlayCase{"ForwardTwiceAtDoubleRate", Animation::Direction::Forward, 2, 2.0f},
        PlayCase{"ReverseLoopingAtHalfRate", Animation::Direction::Reverse, 0, 0.5f},
        PlayCase{"ReverseTwice", Animation::Direction::Reverse, 2, 1.0f},
        PlayCase{"PingPongLooping", Animation::Direction::PingPong, 0, 2.0f},
        PlayCase{"PingPongTwice", Animation::Direction::PingPong, 2, 1.0f},
        PlayCase{"PingPongReverseLooping", Animation::Direction::PingPongReverse, 0, 1.0f},
        PlayCase{"PingPongReverseOnceAtHalfRate", Animation::Direction::PingPongReverse, 1, 0.5f}),
    test::caseName<PlayCase>);

TEST_F(SpriteBatchTest, TrimmedFramesShowWhereTheyLieInTheWholeFrameMirroredToo) {
    // The whole frame is "quad"'s 2 x 2; the second frame is one texel trimmed to its upper
    // right, spread over the sprite's 40 x 40 as the whole frame is.
    const Animation animation(
        {{.rect = m_atlas.rect("quad"), .duration = 100, .offset = {}},
         {.rect = m_atlas.rect("yellow"), .duration = 100, .offset = {1, 1}}});
    struct Mirroring {
        bool horizontally, vertically;
        std::vector<Sample> whole, trimmed;
    };
    const std::vector<Mirroring> cases = {
        {false,
         false,
         {{110, 110, red}, {130, 130, white}},
         {{130, 130, yellow}, {110, 110, none}, {130, 110, none}, {110, 130, none}}},
        {true,
         false,
         {{110, 110, green}, {130, 130, blue}},
         {{110, 130, yellow}, {130, 130, none}, {110, 110, none}}},
        {false,
         true,
         {{110, 110, blue}, {130, 130, green}},
         {{130, 110, yellow}, {130, 130, none}, {110, 110, none}}},
        {true,
         true,
         {{110, 110, white}, {130, 130, red}},
         {{110, 110, yellow}, {130, 130, none}, {139, 100, none}}}};
    for (const Mirroring& mirroring : cases) {
        SCOPED_TRACE(std::to_string(mirroring.horizontally) + std::to_string(mirroring.vertically));
        SpriteBatch batch(m_atlas);
        Sprite played = sprite("red", 100.0f, 100.0f, 40.0f, 40.0f);
        played.animation = batch.addAnimation(animation);
        played.mirrorHorizontally = mirroring.horizontally;
        played.mirrorVertically = mirroring.vertically;
        batch.add(played);
        for (const auto& [time, samples] :
             {std::pair{50.0, &mirroring.whole}, std::pair{150.0, &mirroring.trimmed}}) {
            batch.setTime(time);
            draw(batch);
            for (const Sample& sample : *samples) {
                EXPECT_EQ(pixel(sample.x, sample.y), sample.colour)
                    << sample.x << ", " << sample.y << " at " << time << " ms";
            }
        }
    }
}

// Frames trimmed all round lie in the whole frame their size gives, not in what they reach.
TEST_F(SpriteBatchTest, TrimmedFramesSpreadTheirWholeFrameOverTheSprite) {
    SpriteBatch batch(m_atlas);
    Sprite played = sprite("red", 100.0f, 100.0f, 40.0f, 40.0f);
    played.animation = batch.addAnimation(Animation(
        {{.rect = m_atlas.rect("yellow"), .duration = 100, .offset = {1, 1}, .size = {4, 4}}}));
    batch.add(played);
    draw(batch);
    EXPECT_EQ(pixel(115, 115), yellow);
    EXPECT_EQ(pixel(125, 125), none);
    EXPECT_EQ(pixel(105, 105), none);
}

TEST_F(SpriteBatchTest, CullingKeepsTheLargestFrameOfAnAnimationInMind) {
    // The first frame lies far out of view; the second, later in the box, reaches into it.
    SpriteBatch batch(m_atlas);
    Sprite played = sprite("red", -90.0f, -90.0f, 100.0f, 100.0f);
    played.animation = batch.addAnimation(
        Animation({{.rect = m_atlas.rect("red"), .duration = 100, .offset = {}},
                   {.rect = m_atlas.rect("blue"), .duration = 100, .offset = {9, 9}}}));
    batch.add(played);
    batch.setTime(150.0);
    draw(batch);
    EXPECT_EQ(pixel(5, 5), blue);
    batch.setTime(50.0);
    draw(batch);
    EXPECT_EQ(pixel(5, 5), none);
}

TEST_F(SpriteBatchTest, AnimatedSpritesUploadNothingAsTimePassesAndEditsUploadTheirOwn) {
    SpriteBatch batch(m_atlas);
    const std::uint32_t number = batch.addAnimation(Animation(colourFrames(m_atlas)));
    std::vector<SpriteId> ids;
    for (int i = 0; i < 1600; ++i) {
        const glm::ivec2 at(i % 40 * 9, i / 40 * 9);
        Sprite played = sprite("yellow", float(at.x), float(at.y), 8.0f, 8.0f);
        played.animation = number;
        played.start = float(i % 7) * 10.0f;
        ids.push_back(batch.add(played));
    }
    draw(batch);
    const Recorder recorder;
    std::vector<Rgba> seen;
    for (int frame = 0; frame < 12; ++frame) {
        batch.setTime(frame * 33.0);
        draw(batch);
        seen.push_back(pixel(4, 4));
    }
    EXPECT_EQ(uploadCalls, 0u);
    EXPECT_EQ(std::set<Rgba>(seen.begin(), seen.end()).size(), 3u) << "every frame showed";

    // Stopping one sprite and starting another later are edits of one instance each: eleven
    // rows apart, no upload that merges nearby edits spans both.
    Sprite stopped = batch.get(ids[0]);
    stopped.animation = 0;
    batch.set(ids[0], stopped);
    Sprite later = batch.get(ids[441]);
    later.start = 1000.0f;
    batch.set(ids[441], later);
    batch.setTime(200.0);
    draw(batch);
    EXPECT_EQ(uploadedBytes, 2 * AnimatedSpriteBytes);
    EXPECT_EQ(pixel(4, 4), yellow);
    EXPECT_EQ(pixel(13, 103), red) << "not started yet";
    EXPECT_EQ(batch.frameAt(ids[441], 200.0), 0u);
}

// Each animation's frames come from its own page, before and after a larger page joins.
TEST_F(SpriteBatchTest, AnimationsShowTheFramesOfTheirOwnPage) {
    const Atlas wide = widePage();
    const Atlas larger({{"blank", texels(60, 60, std::vector<Rgba>(3600, none))}});
    SpriteBatch batch(m_atlas);
    batch.addPage(wide);
    Sprite first = sprite("red", 20.0f, 20.0f, 40.0f, 40.0f);
    first.animation = batch.addAnimation(Animation(colourFrames(m_atlas)));
    Sprite second = sprite("red", 100.0f, 20.0f, 40.0f, 40.0f);
    second.animation =
        batch.addAnimation(Animation({{.rect = wide.rect("wide"), .duration = 100, .offset = {}},
                                      {.rect = wide.rect("cyan"), .duration = 100, .offset = {}}}),
                           1);
    batch.add(first);
    batch.add(second);
    for (const bool joined : {false, true}) {
        SCOPED_TRACE(joined ? "after a larger page" : "two pages");
        if (joined) {
            batch.addPage(larger);
        }
        batch.setTime(50.0);
        draw(batch);
        EXPECT_EQ(pixel(30, 30), red);
        EXPECT_EQ(pixel(110, 30), cyan);
        EXPECT_EQ(pixel(130, 30), magenta);
        EXPECT_EQ(pixel(130, 50), blue);
        batch.setTime(120.0);
        draw(batch);
        EXPECT_EQ(pixel(30, 30), green);
        // One texel of a box 40 texels wide.
        EXPECT_EQ(pixel(100, 20), cyan);
        EXPECT_EQ(pixel(130, 50), none);
    }
    EXPECT_THROW(batch.addAnimation(Animation(colourFrames(m_atlas)), 3), std::out_of_range);
}

struct StillCase {
    const char* name;
    bool pages;  // a second page makes the batch draw from an array texture
    bool tinted; // one sprite tinted: the fragment stage with the tint
};

void PrintTo(const StillCase& row, std::ostream* out) {
    *out << row.name;
}

class SpriteBatchStillAndPlaying : public SpriteBatchTest,
                                   public testing::WithParamInterface<StillCase> {};

// A batch without animated sprites draws with a vertex stage that reads no frame table: of
// placed corners until its first animation, of the sprites' data after it. Sprites that start or
// stop playing, or come and go playing, switch stages after draws, with the picture each sprite
// should show.
TEST_P(SpriteBatchStillAndPlaying, SwitchVertexStagesAsSpritesStartAndStopPlaying) {
    SpriteBatch batch(m_atlas);
    const Atlas wide = widePage();
    if (GetParam().pages) {
        batch.addPage(wide);
    }
    const auto readsFrames = [] {
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        return glGetUniformLocation(static_cast<GLuint>(program), "uFrames") != -1;
    };
    batch.add(sprite("yellow", 20.0f, 20.0f, 40.0f, 40.0f));
    Sprite player = sprite("white", 100.0f, 20.0f, 40.0f, 40.0f);
    const SpriteId playerId = batch.add(player);
    if (GetParam().tinted) {
        Sprite blued = sprite("white", 180.0f, 20.0f, 40.0f, 40.0f);
        blued.tint = {0.0f, 0.0f, 1.0f, 1.0f};
        batch.add(blued);
    }
    const auto expect = [&](Rgba at110, bool frames, const std::string& when) {
        draw(batch);
        EXPECT_EQ(pixel(30, 30), yellow) << when;
        EXPECT_EQ(pixel(110, 30), at110) << when;
        if (GetParam().tinted) {
            EXPECT_EQ(pixel(190, 30), blue) << when;
        }
        EXPECT_EQ(readsFrames(), frames) << when;
    };
    expect(white, false, "still");
    const std::uint32_t number = batch.addAnimation(Animation(colourFrames(m_atlas)));
    batch.setTime(120.0);
    expect(white, false, "an animation added, none playing");
    player.animation = number;
    batch.set(playerId, player);
    expect(green, true, "one starts playing");
    batch.setTime(20.0);
    expect(red, true, "later on the clock");
    player.animation = 0;
    batch.set(playerId, player);
    expect(white, false, "stopped");
    Sprite comer = sprite("white", 260.0f, 20.0f, 40.0f, 40.0f);
    comer.animation = number;
    const SpriteId comerId = batch.add(comer);
    expect(white, true, "another added playing");
    EXPECT_EQ(pixel(270, 30), red);
    batch.remove(comerId);
    expect(white, false, "that one removed");
    EXPECT_EQ(pixel(270, 30), none);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpriteBatchStillAndPlaying,
                         testing::Values(StillCase{"OnePage", false, false},
                                         StillCase{"OnePageTinted", false, true},
                                         StillCase{"Pages", true, false},
                                         StillCase{"PagesTinted", true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(SpriteBatchTest, RefusesAnimationsOutsideItsAtlasAndSpritesOfAnAnimationItLacks) {
    SpriteBatch batch(m_atlas);
    const Atlas::Rect outside{0, 0, 1, static_cast<std::uint16_t>(m_atlas.height() + 1)};
    EXPECT_THROW(
        batch.addAnimation(Animation({{.rect = m_atlas.rect("red"), .duration = 10, .offset = {}},
                                      {.rect = outside, .duration = 10, .offset = {}}})),
        std::out_of_range);
    EXPECT_THROW(batch.animation(1), std::out_of_range) << "nothing kept";
    const std::uint32_t number = batch.addAnimation(Animation(colourFrames(m_atlas)));
    EXPECT_EQ(number, 1u);
    Sprite played = sprite("red", 0.0f, 0.0f, 8.0f, 8.0f);
    played.animation = 2;
    try {
        batch.add(played);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "no animation 2 in the batch");
    }
    EXPECT_EQ(batch.size(), 0u);
    played.animation = number;
    const SpriteId id = batch.add(played);
    batch.remove(id);
    EXPECT_THROW(batch.frameAt(id, 0.0), std::out_of_range);
}

// The id render: the batch's own draw, its vertices and vertex stage, with a fragment stage that
// writes the tint's colour where the texel's alpha times the tint's is above the threshold, and
// nothing elsewhere.
const Program* idProgram = nullptr;
glm::mat4 idProjection{1.0f};
glm::mat4 idView{1.0f};
float idThreshold = 0.0f;
PFNGLDRAWARRAYSINSTANCEDPROC batchDrawArrays = nullptr;
PFNGLDRAWELEMENTSINSTANCEDPROC batchDrawElements = nullptr;

/// Swaps the batch's program for the id render's, with the batch's clock and frame tables.
void useIds() {
    GLint batchProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &batchProgram);
    const auto program = static_cast<GLuint>(batchProgram);
    float time = 0.0f;
    GLint frames = 0;
    glGetUniformfv(program, glGetUniformLocation(program, "uTime"), &time);
    glGetUniformiv(program, glGetUniformLocation(program, "uFrames"), &frames);
    idProgram->use();
    idProgram->setUniform("uTime", time);
    idProgram->setUniform("uFrames", frames);
    idProgram->setUniform("uProj", idProjection);
    idProgram->setUniform("uView", idView);
    idProgram->setUniform("uAtlas", 0);
    idProgram->setUniform("uThreshold", idThreshold);
}
void GLAPIENTRY drawArrayIds(GLenum mode, GLint first, GLsizei count, GLsizei instances) {
    useIds();
    batchDrawArrays(mode, first, count, instances);
}
void GLAPIENTRY drawElementIds(GLenum mode, GLsizei count, GLenum type, const void* indices,
                               GLsizei instances) {
    useIds();
    batchDrawElements(mode, count, type, indices, instances);
}

constexpr const char* IdStage = R"(#version 330 core
in vec2 vTexCoord;
flat in vec4 vTint;
uniform sampler2D uAtlas;
uniform float uThreshold;
out vec4 fragColor;
void main() {
    if (texture(uAtlas, vTexCoord).a * vTint.a <= uThreshold) {
        discard;
    }
    fragColor = vec4(vTint.rgb, 1.0);
}
)";
// The same for a batch of several pages.
constexpr const char* PagedIdStage = R"(#version 330 core
in vec2 vTexCoord;
flat in vec4 vTint;
flat in float vPage;
uniform sampler2DArray uAtlas;
uniform float uThreshold;
out vec4 fragColor;
void main() {
    if (texture(uAtlas, vec3(vTexCoord, vPage)).a * vTint.a <= uThreshold) {
        discard;
    }
    fragColor = vec4(vTint.rgb, 1.0);
}
)";

/// Sprite `index` as the id render's colour, 0 standing for none.
glm::vec3 idColour(std::size_t index) {
    const std::size_t id = index + 1;
    return glm::vec3(static_cast<float>(id & 0xff), static_cast<float>((id >> 8) & 0xff),
                     static_cast<float>(id >> 16)) /
           255.0f;
}

struct PickCase {
    float threshold;
    std::size_t pages;
};

void PrintTo(const PickCase& row, std::ostream* out) {
    *out << "threshold " << row.threshold << ", " << row.pages << " pages";
}

class SpriteBatchPick : public SpriteBatchTest, public testing::WithParamInterface<PickCase> {};

TEST_P(SpriteBatchPick, AgreesWithAnIdRenderAtTenThousandPoints) {
    const float threshold = GetParam().threshold;
    const std::size_t pages = GetParam().pages;
    // Pictures of random alpha, a transparent border on the wider ones; white, so that the tint
    // alone colours the id render. The second page is of other sizes.
    std::mt19937 random(28);
    const std::vector<unsigned char> alphas = {0, 0, 60, 130, 200, 255, 255};
    const auto pictures = [&](const std::vector<std::pair<int, int>>& sizes) {
        std::vector<std::pair<std::string, TextureBuffer>> made;
        for (const auto& [w, h] : sizes) {
            std::vector<Rgba> colours;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const bool border = w > 5 && (x == 0 || y == h - 1);
                    const auto alpha = border ? 0 : alphas[random() % alphas.size()];
                    colours.push_back({255, 255, 255, static_cast<unsigned char>(alpha)});
                }
            }
            made.emplace_back("p" + std::to_string(made.size()),
                              texels(static_cast<unsigned>(w), static_cast<unsigned>(h), colours));
        }
        return made;
    };
    const std::vector<Atlas> atlases = {Atlas(pictures({{8, 8}, {6, 4}, {5, 7}, {3, 3}})),
                                        Atlas(pictures({{7, 5}, {4, 6}, {9, 3}}))};

    // Pixel centres never lie on an edge or a texel's boundary: corners land on whole units,
    // and a turned sprite's edges run along 3-4-5 triangles at 5 units a texel.
    const std::vector<float> quarterTurns = {0.0f, 90.0f, 180.0f, 270.0f};
    const std::vector<float> triangleTurns = {36.869898f, 126.869898f, -53.130102f, 216.869898f};
    // Each page's animation: its pictures in turn for unequal times, each trimmed frame at its
    // own place in the box they all fit in.
    std::vector<Animation> animations;
    for (const Atlas& atlas : atlases) {
        std::vector<Animation::Frame> frames;
        for (std::size_t i = 0; i < atlas.count(); ++i) {
            frames.push_back({.rect = atlas.rect(i),
                              .duration = static_cast<std::uint32_t>(40 + 30 * i),
                              .offset = {static_cast<float>(i % 2), static_cast<float>(i % 3)}});
        }
        animations.emplace_back(frames, animations.empty() ? Animation::Direction::Forward
                                                           : Animation::Direction::PingPong);
    }
    const auto makeSprite = [&](std::size_t index) {
        Sprite made;
        made.page = static_cast<std::uint16_t>(random() % pages);
        const Atlas& atlas = atlases[made.page];
        const Atlas::Rect whole = atlas.rect(random() % atlas.count());
        made.rect = whole;
        if (random() % 4 == 0) { // a trimmed rectangle: part of the picture
            made.rect.x = static_cast<std::uint16_t>(whole.x + 1);
            made.rect.width = static_cast<std::uint16_t>(whole.width - 1);
            made.rect.height = static_cast<std::uint16_t>(whole.height - 1);
        }
        const bool triangle = random() % 3 == 0;
        const float scale = triangle ? 5.0f : static_cast<float>(1 + random() % 6);
        made.size = glm::vec2(made.rect.width, made.rect.height) * scale;
        if (random() % 3 == 0) { // playing its page's animation from its own start, at its rate
            made.animation = made.page + 1u;
            made.start = static_cast<float>(random() % 200);
            made.rate = std::vector<float>{1.0f, 0.5f, 2.0f}[random() % 3];
            glm::vec2 box(0.0f);
            for (const Animation::Frame& frame : animations[made.page].frames()) {
                box = glm::max(box, frame.offset + glm::vec2(frame.rect.width, frame.rect.height));
            }
            made.size = box * scale;
        }
        made.rotation = triangle ? triangleTurns[random() % 4] : quarterTurns[random() % 4];
        made.origin =
            glm::vec2(static_cast<float>(random() % 3), static_cast<float>(random() % 3)) *
            (triangle ? 5.0f : 1.0f);
        made.position = {static_cast<float>(random() % 360), static_cast<float>(random() % 360)};
        made.depth = std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f, -1.0f}[random() % 5];
        made.mirrorHorizontally = random() % 2 == 0;
        made.mirrorVertically = random() % 3 == 0;
        made.tint = glm::vec4(idColour(index), random() % 3 == 0 ? 128.0f / 255.0f : 1.0f);
        return made;
    };
    SpriteBatch batch(atlases[0]);
    if (pages == 2) {
        batch.addPage(atlases[1]);
    }
    for (std::uint16_t page = 0; page < pages; ++page) {
        batch.addAnimation(animations[page], page);
    }
    std::vector<SpriteId> ids;
    for (std::size_t index = 0; index < 400; ++index) {
        ids.push_back(batch.add(makeSprite(index)));
    }

    // Named after the process, as several builds' suites may run at once.
    const auto path =
        std::filesystem::temp_directory_path() /
        ("kelo-pick-ids-" + std::to_string(getpid()) + "-" + std::to_string(pages) + ".frag");
    std::ofstream(path) << (pages == 1 ? IdStage : PagedIdStage);
    const auto program = Program::Shared(shaderDirectory() / "Sprite.vert", path);
    std::filesystem::remove(path);
    idProgram = program.get();
    idProjection = m_renderer.view().projection();
    idView = m_renderer.view().view();
    idThreshold = threshold;

    // Twice: as built, then after moves and removals that no draw has placed yet, and later on
    // the batch's clock.
    std::size_t overTransparent = 0;
    for (int round = 0; round < 2; ++round) {
        batch.setTime(round == 0 ? 130.0 : 415.0);
        if (round == 1) {
            for (std::size_t index = 0; index < ids.size(); index += 5) {
                batch.set(ids[index], makeSprite(index));
            }
            for (std::size_t index = 3; index < ids.size(); index += 17) {
                batch.remove(ids[index]);
            }
        }
        std::vector<glm::ivec2> points;
        std::vector<std::size_t> picked;
        for (int n = 0; n < 10000; ++n) {
            const glm::ivec2 at(random() % 360, random() % 360);
            const glm::vec2 centre = glm::vec2(at) + 0.5f;
            const std::optional<SpriteId> hit = batch.pick(centre, threshold);
            points.push_back(at);
            picked.push_back(hit ? hit->slot + 1 : 0);
            overTransparent += batch.pick(centre, -1.0f) != hit;
        }

        batchDrawArrays = glDrawArraysInstanced;
        batchDrawElements = glDrawElementsInstanced;
        glDrawArraysInstanced = drawArrayIds;
        glDrawElementsInstanced = drawElementIds;
        draw(batch);
        glDrawArraysInstanced = batchDrawArrays;
        glDrawElementsInstanced = batchDrawElements;
        const std::vector<Rgba> ids360 = test::pixels(360, 360);

        std::size_t disagree = 0;
        for (std::size_t n = 0; n < points.size(); ++n) {
            const Rgba& colour = ids360[static_cast<std::size_t>(points[n].y) * 360 +
                                        static_cast<std::size_t>(points[n].x)];
            const std::size_t shown =
                std::size_t{colour[0]} | std::size_t{colour[1]} << 8 | std::size_t{colour[2]} << 16;
            if (shown != picked[n] && ++disagree <= 5) {
                ADD_FAILURE() << "round " << round << " at " << points[n].x << ", " << points[n].y
                              << ": drawn " << shown << ", picked " << picked[n];
            }
        }
        EXPECT_EQ(disagree, 0u) << "round " << round;
    }
    // The points fell on transparent texels over other sprites, unless every texel counts.
    if (threshold >= 0.0f) {
        EXPECT_GT(overTransparent, 2000u);
    } else {
        EXPECT_EQ(overTransparent, 0u);
    }
}

// Every texel, a texel of any alpha, one at least half opaque; on one page and on two.
INSTANTIATE_TEST_SUITE_P(Cases, SpriteBatchPick,
                         testing::Values(PickCase{-1.0f, 1}, PickCase{0.0f, 1}, PickCase{0.5f, 1},
                                         PickCase{0.0f, 2}, PickCase{0.5f, 2}));

TEST_F(SpriteBatchTest, PicksNothingFromAnEmptyBatchOrAwayFromItsSprites) {
    SpriteBatch batch(m_atlas);
    EXPECT_FALSE(batch.pick({0.5f, 0.5f}));
    const SpriteId id = batch.add(sprite("red", 10.0f, 10.0f, 4.0f, 4.0f));
    EXPECT_EQ(batch.pick({12.0f, 12.0f}), id);
    for (const glm::vec2 away : {glm::vec2(9.9f, 12.0f), glm::vec2(14.0f, 12.0f),
                                 glm::vec2(std::numeric_limits<float>::quiet_NaN(), 12.0f)}) {
        EXPECT_FALSE(batch.pick(away)) << away.x << ", " << away.y;
    }
    batch.remove(id);
    EXPECT_FALSE(batch.pick({12.0f, 12.0f}));
}

} // namespace
} // namespace kelo
