#include <kelo/main/ColouredMap.hpp>

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/main/Floor.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/OtherContext.hpp"
#include "support/Pixels.hpp"

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace kelo {
namespace {

using Rgb = std::array<int, 3>;

constexpr int side = 360; // the test window's
constexpr std::size_t area = std::size_t{side} * side;

/// The index of window pixel (x, y), rows from the bottom.
std::size_t pixelAt(int x, int y) {
    return static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x);
}
constexpr Rgb sky{135, 170, 255};

/// One cube of the map as the map's rules place it, independently of the scene code.
struct Cube {
    int row, column, value;
    int x, y; // lower left corner of its 32 x 32 picture in the window
    std::string colour;
};

const std::map<std::string, Rgb> colours = {
    {"Red", {255, 0, 0}}, {"Green", {0, 255, 0}}, {"Blue", {0, 0, 255}}, {"Yellow", {255, 255, 0}}};

std::vector<Cube> mapCubes() {
    const char* const byRemainder[] = {"Red", "Green", "Blue", "Yellow"};
    std::vector<Cube> cubes;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            const int value = std::max(row, column);
            if (value != 0) {
                cubes.push_back({row, column, value, 180 + 16 * (column - row),
                                 45 + 8 * (column + row) + 16 * (value - 3),
                                 byRemainder[value % 4]});
            }
        }
    }
    return cubes;
}

/// A picture pixel, (0, 0) the top left as stored in the file: its colour, or nothing where
/// transparent.
class Picture {
public:
    explicit Picture(const std::string& colour)
        : m_buffer("assets/textures/Cube_" + colour + ".png", false) {}

    std::optional<Rgb> at(int x, int y) const {
        const unsigned char* texel = m_buffer.data_ptr() + 4 * (32 * y + x);
        if (texel[3] == 0) {
            return std::nullopt;
        }
        return Rgb{texel[0], texel[1], texel[2]};
    }

private:
    TextureBuffer m_buffer;
};

/// The map painted by hand, farthest cube first: what the window must show.
struct Reference {
    std::vector<int> nearest = std::vector<int>(area, -1); // cube index, -1 for none
    std::vector<Rgb> shown = std::vector<Rgb>(area, sky);
    std::vector<std::optional<Rgb>> hidden = std::vector<std::optional<Rgb>>(area);

    explicit Reference(const std::vector<Cube>& cubes) {
        std::map<std::string, Picture> pictures;
        for (const auto& [name, rgb] : colours) {
            pictures.emplace(name, name);
        }
        std::vector<std::size_t> order(cubes.size());
        for (std::size_t i = 0; i < cubes.size(); ++i) {
            order[i] = i;
        }
        // Higher on the screen is farther; along a line of equal height, further right.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return std::pair(cubes[a].y, cubes[a].x) > std::pair(cubes[b].y, cubes[b].x);
        });
        for (const std::size_t index : order) {
            const Cube& cube = cubes[index];
            for (int row = 0; row < 32; ++row) {
                for (int column = 0; column < 32; ++column) {
                    // The picture's top row is the image's top edge.
                    const auto texel = pictures.at(cube.colour).at(column, 31 - row);
                    if (!texel) {
                        continue;
                    }
                    const std::size_t pixel = pixelAt(cube.x + column, cube.y + row);
                    if (nearest[pixel] >= 0) {
                        hidden[pixel] = shown[pixel];
                    }
                    nearest[pixel] = static_cast<int>(index);
                    shown[pixel] = *texel;
                }
            }
        }
    }
};

std::string describe(std::size_t pixel, const Rgb& rgb) {
    std::ostringstream text;
    text << "(" << pixel % side << ", " << pixel / side << ") shows " << rgb[0] << " " << rgb[1]
         << " " << rgb[2];
    return text.str();
}

/// The demo's scene on a window whose context is current, the test window's by default, built
/// as the program builds it.
struct DemoScene {
    ImageGroup mapGroup;
    ImageGroup floorGroup;
    const ColouredMap map;
    const Floor floor;
    GraphicEngine engine;
    const Renderer renderer{360.0f, 360.0f};

    explicit DemoScene(Window& window = test::window())
        : map(window, mapGroup), floor(window, floorGroup), engine(window) {
        engine.push(0, renderer);
        engine.push(0, 0, mapGroup);
    }
};

/// The demo's scene on the test window, stepped once as the program steps it.
class ColouredMapPicture : public test::GlTest {
protected:
    void SetUp() override {
        DemoScene scene;
        // Black is never expected: a step that drew nothing cannot pass. The clear colour stays
        // the engine's.
        constexpr GLfloat black[] = {0.0f, 0.0f, 0.0f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, black);

        scene.engine.step();

        const std::vector<test::Rgba> shown = test::pixels(side, side);
        for (std::size_t pixel = 0; pixel < m_frame.size(); ++pixel) {
            m_frame[pixel] = {shown[pixel][0], shown[pixel][1], shown[pixel][2]};
        }
    }

    const std::vector<Cube> m_cubes = mapCubes();
    const Reference m_reference{m_cubes};
    std::vector<Rgb> m_frame = std::vector<Rgb>(area);
};

TEST_F(ColouredMapPicture, LeavesTheClearColourWhereNoCubeIs) {
    int checked = 0;
    for (std::size_t pixel = 0; pixel < area; ++pixel) {
        if (m_reference.nearest[pixel] < 0) {
            ++checked;
            ASSERT_EQ(m_frame[pixel], sky) << describe(pixel, m_frame[pixel]);
        }
    }
    EXPECT_GT(checked, side * side / 2);
}

// Top (16, 4), left (8, 20) and right (23, 20) of the picture: each face that no nearer cube
// hides shows the cube's colour in full, at three quarters and at one half.
TEST_F(ColouredMapPicture, ShowsEachCubesVisibleFacesInItsColourWhereTheMapPutsIt) {
    struct Face {
        int x, y, shade;
    };
    const Face faces[] = {{16, 4, 255}, {8, 20, 191}, {23, 20, 127}};
    ASSERT_EQ(m_cubes.size(), 99u);
    for (std::size_t index = 0; index < m_cubes.size(); ++index) {
        const Cube& cube = m_cubes[index];
        int visible = 0;
        for (const Face& face : faces) {
            const std::size_t pixel = pixelAt(cube.x + face.x, cube.y + 31 - face.y);
            if (m_reference.nearest[pixel] != static_cast<int>(index)) {
                continue;
            }
            ++visible;
            Rgb expected{};
            for (std::size_t channel = 0; channel < 3; ++channel) {
                expected[channel] = colours.at(cube.colour)[channel] * face.shade / 255;
            }
            EXPECT_EQ(m_frame[pixel], expected)
                << cube.colour << " cube of row " << cube.row << ", column " << cube.column << ": "
                << describe(pixel, m_frame[pixel]);
        }
        EXPECT_GE(visible, 1) << "row " << cube.row << ", column " << cube.column;
    }
}

TEST_F(ColouredMapPicture, DrawsNearerCubesOverFartherOnes) {
    int telling = 0; // overlaps where the farther cube would show another colour
    for (std::size_t pixel = 0; pixel < area; ++pixel) {
        const std::optional<Rgb>& hidden = m_reference.hidden[pixel];
        if (!hidden) {
            continue;
        }
        telling += *hidden != m_reference.shown[pixel];
        ASSERT_EQ(m_frame[pixel], m_reference.shown[pixel]) << describe(pixel, m_frame[pixel]);
    }
    EXPECT_GT(telling, 100);
}

class DemoSceneTest : public test::GlTest {};

TEST_F(DemoSceneTest, TellsTheCellAndLevelOfEachCubeAndTheOriginItPlacedThemFrom) {
    const DemoScene scene;
    EXPECT_EQ(scene.map.origin(), glm::vec2(180.0f, 45.0f));
    const std::vector<Cube> cubes = mapCubes();
    ASSERT_EQ(scene.map.cubes().size(), cubes.size());
    for (std::size_t index = 0; index < cubes.size(); ++index) {
        const ColouredMap::Cube& told = scene.map.cubes()[index];
        EXPECT_EQ(told.cell, glm::vec2(cubes[index].column, cubes[index].row));
        EXPECT_EQ(told.level, static_cast<float>(cubes[index].value - 3));
        const Transformable& placed = scene.map.images()[index]->transformation();
        EXPECT_EQ(glm::vec2(placed.x(), placed.y()), glm::vec2(cubes[index].x, cubes[index].y));
    }
}

// Any OpenGL error on the way fails the test through the debug output.
TEST_F(DemoSceneTest, StepsAThousandFramesWithoutAnErrorAndShowsTheSamePictureThroughout) {
    DemoScene scene;
    scene.engine.step();
    const std::vector<test::Rgba> first = test::pixels(side, side);
    for (int frame = 2; frame <= 1000; ++frame) {
        scene.engine.step();
    }
    const std::vector<test::Rgba> last = test::pixels(side, side);

    const auto differs = std::mismatch(first.begin(), first.end(), last.begin()).first;
    const auto pixel = static_cast<int>(differs - first.begin());
    EXPECT_TRUE(differs == first.end())
        << "(" << pixel % side << ", " << pixel / side << ") changed after a thousand frames";
}

// Triangle fans on the core context cover what quadrilaterals cover on the default one, with the
// same texture coordinates: the same picture, to the bit.
TEST_F(DemoSceneTest, DrawsTheSamePictureOnTheCoreContextAsOnTheDefaultOne) {
    std::vector<test::Rgba> pictures[2];
    {
        DemoScene scene;
        scene.engine.step();
        pictures[test::onCoreContext()] = test::pixels(side, side);
    }
    {
        test::OtherContext other(test::testContext(!test::onCoreContext()));
        DemoScene scene(other.window());
        scene.engine.step();
        pictures[!test::onCoreContext()] = test::pixels(side, side);
    }

    const auto& [quads, fans] = pictures;
    const auto differs = std::mismatch(quads.begin(), quads.end(), fans.begin()).first;
    const auto pixel = static_cast<int>(differs - quads.begin());
    EXPECT_TRUE(differs == quads.end())
        << "(" << pixel % side << ", " << pixel / side << ") differs on the core context";
}

TEST_F(DemoSceneTest, LeavesNoOpenGLObjectBehindWhenBuiltAndDestroyedAgainAndAgain) {
    // OpenGL keeps a deleted program until it is no longer in use, so none is in use when the
    // names are counted.
    glUseProgram(0);
    const auto before = test::liveNames();
    for (int round = 1; round <= 3; ++round) {
        {
            DemoScene scene;
            scene.engine.step();
            for (const auto& [kind, names] : test::liveNames()) {
                ASSERT_GT(names.size(), before.at(kind).size()) << "no " << kind << " seen";
                EXPECT_LT(*names.rbegin(), test::ScannedNames / 2)
                    << "the " << kind << " names outgrow the scan";
            }
        }
        glUseProgram(0);
        EXPECT_EQ(test::liveNames(), before) << "round " << round;
    }
}

} // namespace
} // namespace kelo
