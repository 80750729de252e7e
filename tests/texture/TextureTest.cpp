/*
 * Checks Texture on a live OpenGL context by calling it and then asking OpenGL what it holds: the
 * bound name, the active unit, the parameters, the texels read back. The pictures come from a
 * computed byte pattern or from small PNG files written to the temporary directory. Bindings and
 * the active unit are context state, so the fixtures share a teardown that resets the unit, and
 * tests set a known binding before the call they check. Cases that differ in values alone are
 * tables of structs run through one parameterised body. The last group draws into a framebuffer
 * and reads pixels back.
 */
#include <kelo/texture/Texture.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/engine/SpriteBatch.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/texture/Atlas.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"
#include <kelo/texture/TextureBuffer.hpp>

#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;

// WebGL has no border: there a texture clamps to its edge, which nearest sampling inside the
// picture never tells apart.
#ifdef __EMSCRIPTEN__
constexpr GLint Border = GL_CLAMP_TO_EDGE;
#else
constexpr GLint Border = GL_CLAMP_TO_BORDER;
#endif

// Neighbouring bytes differ, and because 29 is odd no value repeats within 256 bytes, so a
// shifted, swapped or sheared row shows up in a comparison.
std::vector<unsigned char> pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps the low eight bits: index 8 gives 237, index 9 gives 266, stored as 10.
        bytes[i] = static_cast<unsigned char>(i * 29 + 5);
    }
    return bytes;
}

TextureBuffer picture(unsigned int width, unsigned int height) {
    // The size is multiplied as std::size_t, not unsigned int. The vector behind data() dies at
    // the end of this statement, so the pointer is good just while the constructor runs.
    return TextureBuffer(width, height, pattern(std::size_t{width} * height * 4).data(), GL_RGBA);
}

class TextureTest : public test::GlTest {
protected:
    void TearDown() override {
        // The slot and file tests leave units such as 1, 2, 3 or 5 active. Binding queries answer
        // for the active unit, so in a context that lives on, the next test would look at the
        // wrong one.
        glActiveTexture(GL_TEXTURE0);
        test::GlTest::TearDown();
    }
};

// The two fields must agree: channels is the number of bytes a pixel of that format takes here,
// and it sizes both the source and the expected texels.
struct FormatCase {
    unsigned int format;
    unsigned int channels;
};

class TextureFormats : public TextureTest, public testing::WithParamInterface<FormatCase> {};

// Five pixels wide: no row of one, two or three channels is a multiple of 4 bytes long.
TEST_P(TextureFormats, StoresTightRowsWithBorderClampAndNearestTexels) {
    const auto [format, channels] = GetParam();
    // 15, 30, 45 or 60 bytes with no padding. Under OpenGL's default unpack alignment of 4, a
    // 5-byte row would be taken as 8, so the second row would be read from byte 8 instead of 5.
    const std::vector<unsigned char> bytes = pattern(5 * 3 * channels);
    Texture texture(0, GL_TEXTURE_2D);

    texture.store(5, 3, bytes.data(), format);

    EXPECT_EQ(texture.width(), 5);
    EXPECT_EQ(texture.height(), 3);
    EXPECT_EQ(test::level0(texture, format, bytes.size()), bytes);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_WRAP_S), Border);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_WRAP_T), Border);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextureFormats,
                         testing::Values(FormatCase{GL_RED, 1}, FormatCase{GL_RG, 2},
                                         FormatCase{GL_RGB, 3}, FormatCase{GL_RGBA, 4}));

TEST_F(TextureTest, SizesStayWithTheirTexture) {
    Texture a(0, GL_TEXTURE_2D);
    Texture b(0, GL_TEXTURE_2D);
    a.store(picture(64, 32));
    b.store(picture(16, 16)); // leaves b bound

    // With b bound last, a size asked of the bound texture would give 16 by 16 for a as well.
    EXPECT_EQ(a.width(), 64);
    EXPECT_EQ(a.height(), 32);
    EXPECT_EQ(b.width(), 16);
    EXPECT_EQ(b.height(), 16);
}

TEST_F(TextureTest, StoringAnEmptyBufferThrowsBeforeAnyOpenGLCall) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(picture(2, 2));
    const GLuint name = texture.identifier();
    const Texture other(0, GL_TEXTURE_2D);
    // Serves as a marker: had store() bound anything before throwing, the binding checked below
    // would no longer be this name.
    other.bind();

    try {
        texture.store(TextureBuffer());
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot store texture.");
    }
    EXPECT_EQ(test::binding(GL_TEXTURE_BINDING_2D), other.identifier());
    EXPECT_EQ(texture.identifier(), name);
    // The failed store leaves the earlier picture's name and size in place.
    EXPECT_EQ(texture.width(), 2);
}

// One call of setWraping: axes is a bit mask, 1 for S, 2 for T and 4 for R, and s, t, r are the
// modes expected afterwards.
struct WrapCase {
    unsigned int axes;
    GLint s, t, r;
};

class TextureWraping : public TextureTest, public testing::WithParamInterface<WrapCase> {};

TEST_P(TextureWraping, BindsAndSetsOnlyTheSelectedAxes) {
    const auto [axes, s, t, r] = GetParam();
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(picture(2, 2));
    // Storing may leave the texture bound. Clearing the binding first means the check below can be
    // met just by setWraping binding it, which it must do even when axes is 0.
    Texture::Unbind(GL_TEXTURE_2D);

    texture.setWraping(Texture::Wraping::ClampToEdge, axes);

    EXPECT_EQ(test::binding(GL_TEXTURE_BINDING_2D), texture.identifier());
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_WRAP_S), s);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_WRAP_T), t);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_WRAP_R), r);
}

// A stored texture clamps S and T to the border and keeps OpenGL's default for R.
constexpr GLint edge = GL_CLAMP_TO_EDGE, border = Border, repeat = GL_REPEAT;
// No bit, each bit alone, then 1|2 = 3 and 1|2|4 = 7. Where Border is GL_CLAMP_TO_EDGE, S and T
// expect the same mode in every row, and R alone still tells the masks apart.
INSTANTIATE_TEST_SUITE_P(
    Axes, TextureWraping,
    testing::Values(WrapCase{0, border, border, repeat}, WrapCase{1, edge, border, repeat},
                    WrapCase{2, border, edge, repeat}, WrapCase{4, border, border, edge},
                    WrapCase{3, edge, edge, repeat}, WrapCase{7, edge, edge, edge}));

TEST_F(TextureTest, SmoothingChoosesBothFilters) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(picture(2, 2));

    // A stored texture starts out nearest, so smoothing goes on first; the second call then has
    // something to undo.
    texture.setSmoothing(true);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    texture.setSmoothing(false);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(test::textureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
}

// The texture is constructed for one unit, use acts on it, and unit is where it must end up bound.
// As use is a plain function pointer, its lambdas cannot capture. The label becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct SlotCase {
    const char* label;
    unsigned int constructed;
    void (*use)(Texture&);
    unsigned int unit;
};

class TextureSlots : public TextureTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(TextureSlots, BindsOnTheRecordedUnit) {
    Texture texture(GetParam().constructed, GL_TEXTURE_2D);

    GetParam().use(texture);

    EXPECT_EQ(test::integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + GetParam().unit));
    EXPECT_EQ(test::binding(GL_TEXTURE_BINDING_2D), texture.identifier());
    // Unbind works on whichever unit is active and must leave it active; going back to unit 0
    // would fail the next check.
    Texture::Unbind(GL_TEXTURE_2D);
    EXPECT_EQ(test::integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + GetParam().unit));
    EXPECT_EQ(test::binding(GL_TEXTURE_BINDING_2D), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Uses, TextureSlots,
    testing::Values(SlotCase{"Constructed", 2, [](Texture& texture) { texture.bind(); }, 2},
                    SlotCase{"BindOnSlotThenBind", 0,
                             [](Texture& texture) {
                                 // The argument has to be remembered: if 0 were still recorded,
                                 // the plain bind() after it would return to unit 0 and not stay
                                 // on 3.
                                 texture.bind(3);
                                 texture.bind();
                             },
                             3},
                    SlotCase{"ChangeSlotThenBind", 1,
                             [](Texture& texture) {
                                 texture.changeSlot(5);
                                 texture.bind();
                             },
                             5}),
    [](const testing::TestParamInfo<SlotCase>& row) { return row.param.label; });

TEST_F(TextureTest, CopiesShareTheNameUntilTheLastGoes) {
    // The optionals let each holder be destroyed at a chosen point, so the name can be checked
    // between the two.
    std::optional<Texture> original(std::in_place, 0, GL_TEXTURE_2D);
    original->store(picture(4, 2));
    const GLuint name = original->identifier();
    std::optional<Texture> copy(*original);
    EXPECT_EQ(copy->identifier(), name);

    original.reset();
    // glIsTexture is true for a name that has been bound and not yet deleted, so it shows whether
    // the shared object still lives.
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(copy->width(), 4);

    copy.reset();
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(TextureTest, AssignmentReleasesTheNameItReplaces) {
    Texture source(0, GL_TEXTURE_2D);
    source.store(picture(4, 2));
    Texture target(0, GL_TEXTURE_2D);
    target.store(picture(2, 2));
    // Kept because target can no longer tell it after the assignment. Target is its one holder, so
    // assigning must delete it.
    const GLuint replaced = target.identifier();

    target = source;

    EXPECT_FALSE(glIsTexture(replaced));
    EXPECT_EQ(target.identifier(), source.identifier());
    EXPECT_EQ(target.width(), 4);
}

TEST_F(TextureTest, StoreMovesOnToAFreshNameAndLeavesTheSharedOneToItsCopies) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(picture(4, 2));
    const GLuint own = texture.identifier();
    // Storing changes the name even at the same size, so an identifier must not be kept across
    // store(). The check below also relies on OpenGL not giving the deleted number straight back
    // to the new texture.
    texture.store(picture(4, 2));
    EXPECT_FALSE(glIsTexture(own)); // nobody else held it

    const Texture copy = texture;
    const GLuint shared = texture.identifier();
    // The name now has two holders. Writing into it would change the copy's picture too, so the
    // copy must keep the 4 by 2 original while texture gets its own 2 by 2.
    texture.store(picture(2, 2));

    EXPECT_NE(texture.identifier(), shared);
    EXPECT_EQ(copy.identifier(), shared);
    EXPECT_TRUE(glIsTexture(shared));
    EXPECT_EQ(copy.width(), 4);
    EXPECT_EQ(texture.width(), 2);
}

TEST_F(TextureTest, MoveLeavesTheSourceWithoutAName) {
    Texture source(0, GL_TEXTURE_2D);
    source.store(picture(4, 2));
    const GLuint name = source.identifier();

    const Texture moved = std::move(source);

    // OpenGL never generates the name 0, so it can stand for no texture, and valid() is false with
    // it.
    EXPECT_EQ(source.identifier(), 0u); // NOLINT(bugprone-use-after-move): what a move leaves
    EXPECT_FALSE(source.valid());
    EXPECT_EQ(source.width(), 0);
    EXPECT_EQ(source.height(), 0);
    EXPECT_EQ(moved.identifier(), name);
    EXPECT_TRUE(glIsTexture(name));
}

TEST_F(TextureTest, ComparesByNameAlone) {
    const Texture a(0, GL_TEXTURE_2D);
    const Texture b(0, GL_TEXTURE_2D);
    Texture copy = a;
    // Gives the copy another slot under the same name, to show that the slot plays no part in
    // equality.
    copy.changeSlot(4);

    EXPECT_TRUE(copy == a);
    EXPECT_EQ(copy <=> a, std::strong_ordering::equal);
    EXPECT_FALSE(a == b);
    // The expected order is taken from the identifiers, because OpenGL does not promise that later
    // names are larger.
    EXPECT_EQ(a <=> b, a.identifier() <=> b.identifier());
    EXPECT_EQ(a < b, a.identifier() < b.identifier());
    EXPECT_EQ(a >= b, a.identifier() >= b.identifier());
}

TEST_F(TextureTest, CountsTheUnitsOpenGLOffers) {
    EXPECT_EQ(Texture::CountSlots(), test::integer(GL_MAX_TEXTURE_IMAGE_UNITS));
    // 16 is the least that OpenGL 3 and later allow for this limit.
    EXPECT_GE(Texture::CountSlots(), 16);
}

// Writes a PNG of 2 by 3 RGBA pixels before each test and removes it afterwards. The process id in
// its name keeps test processes running side by side from sharing the file.
class TextureFile : public TextureTest {
protected:
    void SetUp() override {
        m_path =
            fs::path(testing::TempDir()) / ("kelo-texture-" + std::to_string(getpid()) + ".png");
        // The last argument is the row stride, 8 bytes, and a result of 0 means the write failed.
        // A fatal failure here skips the test body but not TearDown, which copes because removing
        // an absent file is no error.
        ASSERT_NE(stbi_write_png(m_path.c_str(), 2, 3, 4, pattern(2 * 3 * 4).data(), 2 * 4), 0);
    }
    void TearDown() override {
        fs::remove(m_path);
        TextureTest::TearDown();
    }

    fs::path m_path;
};

TEST_F(TextureFile, StoresThePictureBottomRowFirstOnItsSlot) {
    const std::vector<unsigned char> rows = pattern(2 * 3 * 4);
    std::vector<unsigned char> bottomFirst;
    // OpenGL counts texture rows from the bottom, a PNG from the top. The 8-byte rows are
    // therefore appended as bytes 16 to 23, 8 to 15, then 0 to 7.
    for (int row = 2; row >= 0; --row) {
        bottomFirst.insert(bottomFirst.end(), rows.begin() + row * 8, rows.begin() + row * 8 + 8);
    }

    const Texture texture(m_path, 1);

    EXPECT_EQ(test::level0(texture, GL_RGBA, rows.size()), bottomFirst);
    EXPECT_EQ(test::integer(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE1));
}

TEST_F(TextureFile, PassesLoadErrorsOn) {
    // The directory is absent as well as the file, and the message must quote the whole path.
    const fs::path missing = m_path.parent_path() / "kelo-texture-missing" / "picture.png";
    try {
        const Texture texture(missing, 0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "Cannot load file : \"" + missing.string() + "\"");
    }
}

struct GreyCase {
    const char* label;
    int channels; // of the file: grey, or grey and alpha
    bool atlas;   // drawn from an atlas by a sprite batch, or from a texture by an image
};

class GreyPictures : public TextureTest, public testing::WithParamInterface<GreyCase> {};

// A grey file of two pixels, 128 then 200, the second transparent where the file has alpha,
// draws grey: the same colour on every channel, opaque only where the file says so.
TEST_P(GreyPictures, DrawGreyWhicheverWayTheyReachTheScreen) {
    const GreyCase& row = GetParam();
    const fs::path path =
        fs::path(testing::TempDir()) / ("kelo-grey-" + std::to_string(getpid()) + ".png");
    const std::vector<unsigned char> bytes = row.channels == 1
                                                 ? std::vector<unsigned char>{128, 200}
                                                 : std::vector<unsigned char>{128, 255, 200, 0};
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 1, row.channels, bytes.data(), 2 * row.channels), 0);
    const Renderer renderer(360.0f, 360.0f);
    const FrameBuffer target(360, 360);
    glViewport(0, 0, 360, 360);
    // Zero in alpha too, so that a transparent pixel, which leaves the clear colour, can be told
    // from an opaque black one.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (row.atlas) {
        const Atlas atlas(std::vector<fs::path>{path});
        SpriteBatch batch(atlas);
        Sprite sprite;
        // Stretches the two pixels to 20 by 20 each, so x = 10 and x = 30 at y = 10 fall in the
        // middle of one and the other, away from their edges. The image below takes the same size
        // for the same reason.
        sprite.size = {40.0f, 20.0f};
        sprite.rect = atlas.rect(0);
        batch.add(sprite);
        renderer.render(test::window(), batch, {});
    } else {
        Image image{Texture(path, 0)};
        image.setSize({40.0f, 20.0f});
        ImageGroup group;
        group.add(image);
        renderer.render(test::window(), group, {});
    }
    fs::remove(path);

    EXPECT_EQ(test::pixel(10, 10), (test::Rgba{128, 128, 128, 255}));
    // Without alpha the second pixel is opaque grey; with alpha 0 its 200 must not show at all.
    const test::Rgba second = row.channels == 1 ? test::Rgba{200, 200, 200, 255} : test::Rgba{};
    EXPECT_EQ(test::pixel(30, 10), second);
    FrameBuffer::BindDefaultFrameBuffer();
}

INSTANTIATE_TEST_SUITE_P(
    Paths, GreyPictures,
    testing::Values(GreyCase{"GreyTexture", 1, false}, GreyCase{"GreyAndAlphaTexture", 2, false},
                    GreyCase{"GreyAtlas", 1, true}, GreyCase{"GreyAndAlphaAtlas", 2, true}),
    [](const testing::TestParamInfo<GreyCase>& row) { return row.param.label; });

} // namespace
} // namespace kelo
