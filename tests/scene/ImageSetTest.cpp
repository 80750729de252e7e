#include <kelo/scene/Image.hpp>
#include <kelo/scene/ImageSet.hpp>
#include <kelo/scene/isometric_sorter.hpp>

#include "support/GlTest.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <random>
#include <vector>

namespace kelo {
namespace {

class ImageSetTest : public test::GlTest {};

/// What `set` visits, in order.
std::vector<const Image*> visited(const ImageSet& set) {
    std::vector<const Image*> order;
    set.forEach([&](const Image& image) { order.push_back(&image); });
    return order;
}

// Random operations on a small grid, so that places tie often, in a vector that reallocates;
// after each, the set must visit exactly the images it holds, in the order a sort gives.
TEST_F(ImageSetTest, KeepsExactlyItsImagesInOrderThroughRandomOperations) {
    Texture texture(0, GL_TEXTURE_2D);
    texture.store(1, 1, nullptr, GL_RGBA);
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
        switch (images.empty() ? 0 : pick(7)) {
        case 0:
            images.emplace_back(texture).setPosition({pick(4), pick(4)});
            set.insert(images.back());
            break;
        case 1:
            set.insert(images[any()]);
            break;
        case 2:
            set.erase(images[any()]);
            break;
        case 3:
            images[any()].setPosition({pick(4), pick(4)});
            break;
        case 4:
            images[any()].setDepth(static_cast<float>(pick(3)));
            break;
        case 5:
            images.erase(images.begin() + static_cast<std::ptrdiff_t>(any()));
            break;
        default:
            std::swap(images[any()], images[any()]);
            break;
        }
        std::vector<const Image*> held;
        for (const Image& image : images) {
            if (set.contains(image)) {
                held.push_back(&image);
            }
        }
        std::sort(held.begin(), held.end(),
                  [](const Image* a, const Image* b) { return isometric_sorter()(*a, *b); });
        ASSERT_EQ(set.size(), held.size()) << "step " << step;
        ASSERT_EQ(visited(set), held) << "step " << step;
    }
}

} // namespace
} // namespace kelo
