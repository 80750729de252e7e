/*
 * Checks that an ImageSet visits exactly the images it holds in isometric order, whatever happens
 * to them in between. Both tests keep the images in a vector, change them or the set, and compare
 * the runs the set hands out, joined together, with a fresh std::sort of the images it says it
 * contains. The first mixes small random operations; the second uses enough images for many runs.
 */
#include <kelo/scene/Image.hpp>
#include <kelo/scene/ImageSet.hpp>
#include <kelo/scene/isometric_sorter.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace kelo {
namespace {

class ImageSetTest : public test::GlTest {};

/// What `set` visits, in order.
std::vector<const Image*> visited(const ImageSet& set) {
    std::vector<const Image*> order;
    set.forEachRun([&](std::span<const Image* const> run) {
        EXPECT_FALSE(run.empty());
        order.insert(order.end(), run.begin(), run.end());
    });
    return order;
}

/// The images of `images` that `set` holds, in the order a sort gives.
std::vector<const Image*> sortedHeld(const ImageSet& set, const std::vector<Image>& images) {
    std::vector<const Image*> held;
    for (const Image& image : images) {
        if (set.contains(image)) {
            held.push_back(&image);
        }
    }
    // The sorter ranks two different images even at one place, so this sort has a single outcome
    // and the pointers can be compared one by one.
    std::sort(held.begin(), held.end(),
              [](const Image* a, const Image* b) { return isometric_sorter()(*a, *b); });
    return held;
}

// Random operations on a small grid, so that places tie often, in a vector that reallocates;
// after each, the set must visit exactly the images it holds, in the order a sort gives.
TEST_F(ImageSetTest, KeepsExactlyItsImagesInOrderThroughRandomOperations) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(1, 1, nullptr, GL_RGBA);
    // The fixed seed repeats the same operations on every run, so the step printed by a failure
    // can be reached again.
    std::mt19937 random(14);
    const auto pick = [&](int below) {
        return std::uniform_int_distribution<int>(0, below - 1)(random);
    };
    std::vector<Image> images;
    ImageSet set;
    for (int step = 0; step < 3000; ++step) {
        const auto any = [&] {
            return static_cast<std::size_t>(pick(static_cast<int>(images.size())));
        };
        // An empty vector forces case 0, as the other cases call any(), which needs at least one
        // image to pick from.
        switch (images.empty() ? 0 : pick(7)) {
        case 0:
            // Growing the vector gives images new addresses without a call to the set, which must
            // not be left visiting the old ones.
            images.emplace_back(texture).setPosition({pick(4), pick(4)});
            set.insert(images.back());
            break;
        case 1:
            // The image may be held already, and then must still be visited once.
            set.insert(images[any()]);
            break;
        case 2:
            set.erase(images[any()]);
            break;
        case 3:
            // The set is not told of the move, yet must visit a held image at its new place.
            images[any()].setPosition({pick(4), pick(4)});
            break;
        case 4:
            images[any()].setDepth(static_cast<float>(pick(3)));
            break;
        case 5:
            // Later images are assigned one place down and the last is destroyed, whether the set
            // holds it or not.
            images.erase(images.begin() + static_cast<std::ptrdiff_t>(any()));
            break;
        default:
            std::swap(images[any()], images[any()]);
            break;
        }
        const std::vector<const Image*> held = sortedHeld(set, images);
        ASSERT_EQ(set.size(), held.size()) << "step " << step;
        ASSERT_EQ(visited(set), held) << "step " << step;
    }
}

/// The order in which a test adds its images.
struct Arrival {
    const char* name;
    void (*arrange)(std::vector<Image*>& images, std::mt19937& random);
};

// googletest finds this overload by argument-dependent lookup and prints the name for a failing
// case instead of raw bytes.
void PrintTo(const Arrival& arrival, std::ostream* out) {
    *out << arrival.name;
}

// The fixture already derives from a test class, so only the parameter interface is added;
// TestWithParam would bring in a second testing::Test.
class ImageSetRuns : public ImageSetTest, public testing::WithParamInterface<Arrival> {};

// Enough images for many runs: they split as images come, in order, against it or anyhow, and
// join again as most images go; the set keeps visiting what a sort gives.
TEST_P(ImageSetRuns, StayInOrderAsTheySplitAndJoin) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(1, 1, nullptr, GL_RGBA);
    std::mt19937 random(15);
    // The vector keeps this size, so the pointers taken into it below stay valid to the end.
    std::vector<Image> images(2000, Image(texture));
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::size_t row = i / 40;
        images[i].setPosition({static_cast<float>(i % 40), static_cast<float>(row)});
    }
    std::vector<Image*> arrival;
    for (Image& image : images) {
        arrival.push_back(&image);
    }
    // The arrangements start from drawing order: left alone, each image goes in after those held;
    // reversed, before them.
    std::sort(arrival.begin(), arrival.end(),
              [](const Image* a, const Image* b) { return isometric_sorter()(*a, *b); });
    GetParam().arrange(arrival, random);
    ImageSet set;
    const auto expectSorted = [&](const char* stage) {
        const std::vector<const Image*> held = sortedHeld(set, images);
        ASSERT_EQ(set.size(), held.size()) << stage;
        ASSERT_EQ(visited(set), held) << stage;
    };
    for (const Image* image : arrival) {
        set.insert(*image);
    }
    expectSorted("added");
    // Several images may land on one place here, whereas the starting grid of 40 by 50 gave each
    // its own.
    for (int move = 0; move < 1000; ++move) {
        Image& image = *arrival[random() % arrival.size()];
        image.setPosition({static_cast<float>(random() % 40), static_cast<float>(random() % 50)});
    }
    expectSorted("moved");
    std::shuffle(arrival.begin(), arrival.end(), random);
    // Erases 1960 of the 2000 and leaves 40. Comparing at every 97th step, 21 times in all, spares
    // a full sort after each erasure.
    for (std::size_t i = 0; i + 40 < arrival.size(); ++i) {
        set.erase(*arrival[i]);
        if (i % 97 == 0) {
            expectSorted("erased");
        }
    }
    expectSorted("erased");
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, ImageSetRuns,
    testing::Values(Arrival{"InDrawingOrder", [](std::vector<Image*>&, std::mt19937&) {}},
                    Arrival{"Reversed",
                            [](std::vector<Image*>& images, std::mt19937&) {
                                std::reverse(images.begin(), images.end());
                            }},
                    Arrival{"Shuffled",
                            [](std::vector<Image*>& images, std::mt19937& random) {
                                std::shuffle(images.begin(), images.end(), random);
                            }}),
    test::caseName<Arrival>);

} // namespace
} // namespace kelo
