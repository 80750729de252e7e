/*
 * Checks how an Image takes its size and texture from a texture, a file or another image, where
 * its model matrix puts the unit quad, and how isometric_sorter orders images. Placement is read
 * by sending the quad's corners through the matrix, so nothing has to be drawn. The ordering tests
 * first compare pairs and then use the sorter in a std::set, which depends on it being a strict
 * order.
 */
#include <kelo/scene/Image.hpp>
#include <kelo/scene/isometric_sorter.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <GL/glew.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <vector>

namespace kelo {
namespace {

/// Where the model matrix takes a local point of the unit quad.
glm::vec3 place(const Image& image, glm::vec2 local) {
    // The fourth component of 1 makes the matrix's translation count.
    return glm::vec3(image.transformation().model() * glm::vec4(local, 0.0f, 1.0f));
}

Texture textureOfSize(int width, int height) {
    Texture texture(0, GL_TEXTURE_2D);
    // With a null pointer the texture gets its size but no defined texels, which is enough for
    // tests that look only at size and identity.
    texture.store(width, height, nullptr, GL_RGBA);
    return texture;
}

class ImageTest : public test::GlTest {};

TEST_F(ImageTest, FromATextureTakesItsSizeAndDrawsIt) {
    const Texture texture = textureOfSize(64, 32);
    const Image image(texture);
    EXPECT_EQ(image.texture(), texture);
    EXPECT_EQ(place(image, {1, 1}), glm::vec3(64, 32, 0));
    EXPECT_EQ(place(image, {0, 0}), glm::vec3(0, 0, 0));
}

TEST_F(ImageTest, SizeAndPositionPlaceTheRectangleAtDepthZero) {
    Image image(textureOfSize(8, 8));
    image.setPosition({10, 20});
    image.setSize({32, 32});
    EXPECT_EQ(place(image, {0, 0}), glm::vec3(10, 20, 0));
    EXPECT_EQ(place(image, {1, 1}), glm::vec3(42, 52, 0));
    EXPECT_EQ(image.transformation().z(), 0.0f);
}

TEST_F(ImageTest, FromAFileKeepsTheTopRowFirst) {
    // A 2 x 2 colour picture: top row red, green; bottom row blue, white.
    const auto path = std::filesystem::temp_directory_path() / "kelo-image.ppm";
    const unsigned char pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // The unnamed stream closes at the end of the statement, so the picture is complete before the
    // image reads it. The length is passed to std::string because the pixels contain zero bytes,
    // where a plain C string would end.
    std::ofstream(path, std::ios::binary)
        << "P6\n2 2\n255\n"
        << std::string(reinterpret_cast<const char*>(pixels), sizeof pixels);

    const Image image(path);

    EXPECT_EQ(place(image, {1, 1}), glm::vec3(2, 2, 0));
    EXPECT_EQ(test::level0(image.texture(), GL_RGB, sizeof pixels),
              std::vector<unsigned char>(pixels, pixels + sizeof pixels));
    std::filesystem::remove(path);
}

TEST_F(ImageTest, MissingFileThrowsTheDecodersMessage) {
    try {
        Image image(std::filesystem::path("no/such/picture.png"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Cannot load file : \"no/such/picture.png\"");
    }
}

// A failed load is not undone as a whole: the old texture stays, but the size is already 0 x 0, so
// both corners of the quad fall on one point. Code that catches the error and goes on has to set a
// size again.
TEST_F(ImageTest, EmptyPictureIsRefusedWithItsSizeAlreadyTaken) {
    Image image(textureOfSize(8, 8));
    const Texture before = image.texture();
    EXPECT_THROW(image.load(TextureBuffer()), std::runtime_error);
    EXPECT_EQ(image.texture(), before);
    EXPECT_EQ(place(image, {1, 1}), glm::vec3(0, 0, 0));
}

TEST_F(ImageTest, AssignmentSharesTheTextureAndReturnsTheImage) {
    const Texture texture = textureOfSize(4, 4);
    const Image source(texture);
    Image target(textureOfSize(2, 2));
    EXPECT_EQ(&(target = source), &target);
    EXPECT_EQ(target.texture(), texture);
    EXPECT_EQ(place(target, {1, 1}), glm::vec3(4, 4, 0));
    EXPECT_EQ(&(target = std::move(source)), &target);
}

struct OrderCase {
    glm::vec2 a;
    glm::vec2 b;
    bool aFirst;
};

class IsometricOrder : public test::GlTest, public testing::WithParamInterface<OrderCase> {};

// Each pair is asked both ways round, so a sorter that put both images first, or neither, would
// fail.
TEST_P(IsometricOrder, DrawsHigherThenFurtherRightFirst) {
    const Texture texture = textureOfSize(1, 1);
    Image a(texture);
    Image b(texture);
    a.setPosition(GetParam().a);
    b.setPosition(GetParam().b);
    EXPECT_EQ(isometric_sorter()(a, b), GetParam().aFirst);
    EXPECT_EQ(isometric_sorter()(b, a), !GetParam().aFirst);
}

// The greater y goes first and x decides only between equal y. At y = 5 the image at x = 7
// precedes the one at 2, while an x of 9 does not help an image at y = 4 against one at y = 5.
INSTANTIATE_TEST_SUITE_P(Positions, IsometricOrder,
                         testing::Values(OrderCase{{0, 5}, {0, 3}, true},
                                         OrderCase{{2, 5}, {7, 5}, false},
                                         OrderCase{{9, 4}, {0, 5}, false},
                                         OrderCase{{-1, 0}, {-2, 0}, true}));

// A std::set takes two elements for the same when neither precedes the other. Images at one place
// must therefore still be ranked one way, or the set would drop one of them.
TEST_F(ImageTest, ImagesAtOnePlaceAreDistinctButNeverBeforeThemselves) {
    const Texture texture = textureOfSize(1, 1);
    const Image a(texture);
    const Image b(texture);
    EXPECT_FALSE(isometric_sorter()(a, a));
    EXPECT_NE(isometric_sorter()(a, b), isometric_sorter()(b, a));
}

TEST_F(ImageTest, OrderedSetKeepsEveryImageInIsometricOrder) {
    // Many images on a small grid, so that positions repeat.
    const Texture texture = textureOfSize(1, 1);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> cell(0, 3);
    // The ordered set keeps references, so each image has its own allocation and stays put while
    // the vector of pointers grows.
    std::vector<std::unique_ptr<Image>> images;
    std::set<std::reference_wrapper<const Image>, isometric_sorter> ordered;
    for (int i = 0; i < 200; ++i) {
        images.push_back(std::make_unique<Image>(texture));
        // The place is set before the insertion, since std::set does not re-sort an element whose
        // key changes inside it.
        images.back()->setPosition({cell(random), cell(random)});
        ordered.insert(*images.back());
        ordered.insert(*images.back()); // the same image once only
    }
    // All 200 images share 16 places, so the sizes match only if ties are kept and second
    // insertions are not.
    ASSERT_EQ(ordered.size(), images.size());
    const Image* previous = nullptr;
    for (const Image& image : ordered) {
        if (previous) {
            const auto& p = previous->transformation();
            const auto& q = image.transformation();
            // Equal x is allowed, as neighbours may stand on the same place.
            EXPECT_TRUE(p.y() > q.y() || (p.y() == q.y() && p.x() >= q.x()));
        }
        previous = &image;
    }
}

} // namespace
} // namespace kelo
