#include <kelo/engine/Effect.hpp>

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/ImageGroup.hpp>
#include <kelo/platform/shader_error.hpp>
#include <kelo/scene/Image.hpp>

#include "support/CaseName.hpp"
#include "support/GlQueries.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

using test::Rgba;

/// A colour of the window as bytes, from channels from 0 to 1.
Rgba bytes(double red, double green, double blue) {
    const auto byte = [](double value) {
        return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
    };
    return {byte(red), byte(green), byte(blue), 255};
}

/// Whether every colour channel of `actual` is within one step of `expected`.
testing::AssertionResult near(const Rgba& actual, const Rgba& expected) {
    for (std::size_t channel = 0; channel < 3; ++channel) {
        if (std::abs(actual[channel] - expected[channel]) > 1) {
            return testing::AssertionFailure()
                   << "shown (" << int(actual[0]) << ", " << int(actual[1]) << ", "
                   << int(actual[2]) << "), expected (" << int(expected[0]) << ", "
                   << int(expected[1]) << ", " << int(expected[2]) << ")";
        }
    }
    return testing::AssertionSuccess();
}

class EffectTest : public test::GlTest {
protected:
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        glViewport(0, 0, 360, 360);
        std::filesystem::remove_all(directory());
        test::GlTest::TearDown();
    }

    static std::filesystem::path directory() {
        return std::filesystem::temp_directory_path() / "kelo-effect-test";
    }

    /// A pass's file holding `text`.
    static std::filesystem::path pass(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(directory());
        std::filesystem::path file = directory() / name;
        std::ofstream(file) << text;
        return file;
    }

    /// An image of `colour` covering `size` from `position`.
    Image& image(const Rgba& colour, glm::vec2 position, glm::vec2 size) {
        auto& made = m_images.emplace_back(std::make_unique<Image>(test::plain(colour)));
        made->setPosition(position);
        made->setSize(size);
        return *made;
    }

    std::vector<std::unique_ptr<Image>> m_images;
};

// The layer is 180 × 120, stretched over the window: uSize is the layer's, vUv runs over the
// window, and the input is the layer's picture, colour multiplied by alpha.
TEST_F(EffectTest, APassSeesItsInputSizeTimeAndPlace) {
    const Renderer renderer(180.0f, 120.0f);
    ImageGroup group;
    group.add(image({255, 0, 0, 255}, {0.0f, 0.0f}, {90.0f, 120.0f}));
    group.add(image({0, 255, 0, 128}, {90.0f, 0.0f}, {90.0f, 60.0f}));
    GraphicEngine engine(test::window());
    engine.push(3, renderer, LayerOptions{});
    engine.push(3, 0, group);
    const auto effect = std::make_shared<Effect>(pass("probe.frag", R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uInput;
uniform vec2 uSize;
uniform float uTime;
void main() {
    vec4 c = texture(uInput, vUv);
    fragColor = vec4(c.g + 0.25 * c.r, vUv.x, uTime / 4.0 + uSize.y / 3600.0, 1.0);
}
)"));
    effect->setTime(1.0f);
    engine.setEffect(3, effect);

    engine.step();

    const std::vector<Rgba> shown = test::pixels(360, 360);
    for (int y = 0; y < 360; y += 7) {
        for (int x = 0; x < 360; x += 5) {
            const bool red = x < 180;
            const bool green = !red && y < 180;
            const double input = red ? 0.25 : green ? 128 / 255.0 : 0.0;
            EXPECT_TRUE(near(shown[static_cast<std::size_t>(y * 360 + x)],
                             bytes(input, (x + 0.5) / 360.0, 0.25 + 120.0 / 3600.0)))
                << "at " << x << ", " << y;
        }
    }
}

// Three passes: halve, shift by a texel, add a quarter of the layer's own picture; each
// intermediate result is kept in 8 bits, as on the CPU here.
TEST_F(EffectTest, AChainRunsItsPassesInOrderEachReadingTheOneBefore) {
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup group;
    group.add(image({255, 0, 0, 255}, {0.0f, 0.0f}, {100.0f, 360.0f}));
    group.add(image({0, 0, 255, 255}, {100.0f, 0.0f}, {100.0f, 360.0f}));
    GraphicEngine engine(test::window());
    engine.push(0, renderer, LayerOptions{});
    engine.push(0, 0, group);
    const std::string head = "in vec2 vUv;\nout vec4 fragColor;\nuniform sampler2D uInput;\n";
    engine.setEffect(
        0, std::make_shared<Effect>(std::vector<std::filesystem::path>{
               pass("halve.frag", head + "void main() { fragColor = 0.5 * texture(uInput, vUv); }"),
               pass("shift.frag", head + R"(uniform vec2 uSize;
void main() { fragColor = texture(uInput, vUv + vec2(1.0 / uSize.x, 0.0)); })"),
               pass("add.frag", head + R"(uniform sampler2D uLayer;
void main() {
    fragColor = vec4(texture(uInput, vUv).rgb + 0.25 * texture(uLayer, vUv).rgb, 1.0);
})")}));

    engine.step();

    const auto layer = [](int x) { // red and blue of the layer's picture at column x
        return std::pair{x < 100 ? 1.0 : 0.0, x >= 100 && x < 200 ? 1.0 : 0.0};
    };
    const auto halved = [](double value) { return std::round(0.5 * value * 255.0) / 255.0; };
    const std::vector<Rgba> shown = test::pixels(360, 360);
    for (int x = 0; x < 360; ++x) {
        const auto [red, blue] = layer(x);
        const auto [nextRed, nextBlue] = layer(std::min(x + 1, 359));
        EXPECT_TRUE(near(shown[static_cast<std::size_t>(200 * 360 + x)],
                         bytes(halved(nextRed) + 0.25 * red, 0.0, halved(nextBlue) + 0.25 * blue)))
            << "at " << x;
    }
}

// Layers 1 and 2 would draw straight; the effect of layer 5 makes them keep their pictures.
// Layer 7, above it, still draws over what the effect shows.
TEST_F(EffectTest, APassSeesThePicturesOfTheLayersBelowNearestFirst) {
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup lowest, below, self, above;
    lowest.add(image({255, 0, 0, 255}, {0.0f, 0.0f}, {360.0f, 360.0f}));
    below.add(image({0, 255, 0, 255}, {0.0f, 0.0f}, {360.0f, 360.0f}));
    self.add(image({0, 0, 0, 0}, {0.0f, 0.0f}, {1.0f, 1.0f}));
    above.add(image({255, 255, 0, 255}, {300.0f, 300.0f}, {60.0f, 60.0f}));
    GraphicEngine engine(test::window());
    for (const std::size_t key : {1u, 2u, 5u, 7u}) {
        engine.push(key, renderer, LayerOptions{});
    }
    engine.push(1, 0, lowest);
    engine.push(2, 0, below);
    engine.push(5, 0, self);
    engine.push(7, 0, above);
    engine.setEffect(5, std::make_shared<Effect>(pass("below.frag", R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uBelow[8];
uniform int uBelowCount;
void main() {
    fragColor = vec4(texture(uBelow[0], vUv).g, texture(uBelow[1], vUv).r,
                     float(uBelowCount) / 8.0, 1.0);
}
)")));

    engine.step();

    EXPECT_TRUE(near(test::pixel(100, 100), bytes(1.0, 1.0, 0.25)));
    EXPECT_TRUE(near(test::pixel(330, 330), bytes(1.0, 1.0, 0.0)));
}

// Taken off again, the layer is composited as before: both pictures are the same.
TEST_F(EffectTest, AnIdentityPassShowsTheLayerAsTheCompositeDoes) {
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup group;
    group.add(image({255, 0, 0, 200}, {20.0f, 20.0f}, {200.0f, 150.0f}));
    group.add(image({0, 90, 255, 77}, {120.0f, 60.0f}, {200.0f, 250.0f}));
    GraphicEngine engine(test::window());
    engine.push(0, renderer, LayerOptions{});
    engine.push(0, 0, group);
    engine.setEffect(0, std::make_shared<Effect>(pass("same.frag", R"(
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uInput;
void main() { fragColor = texture(uInput, vUv); }
)")));
    engine.step();
    const std::vector<Rgba> through = test::pixels(360, 360);

    engine.setEffect(0, nullptr);
    engine.step();
    const std::vector<Rgba> plain = test::pixels(360, 360);

    for (std::size_t i = 0; i < plain.size(); i += 97) {
        EXPECT_TRUE(near(through[i], plain[i])) << "at " << i % 360 << ", " << i / 360;
    }
}

// Each layer's passes read its own picture, though both run through the same two targets.
TEST_F(EffectTest, AChainTwoLayersShareServesEach) {
    const Renderer renderer(360.0f, 360.0f);
    ImageGroup left, right;
    left.add(image({255, 0, 0, 255}, {0.0f, 0.0f}, {150.0f, 360.0f}));
    right.add(image({0, 0, 255, 160}, {120.0f, 0.0f}, {240.0f, 200.0f}));
    GraphicEngine engine(test::window());
    engine.push(2, renderer, LayerOptions{});
    engine.push(6, renderer, LayerOptions{});
    engine.push(2, 0, left);
    engine.push(6, 0, right);
    engine.step();
    const std::vector<Rgba> plain = test::pixels(360, 360);

    const std::string same = "in vec2 vUv;\nout vec4 fragColor;\nuniform sampler2D uInput;\n"
                             "void main() { fragColor = texture(uInput, vUv); }\n";
    const auto shared = std::make_shared<Effect>(
        std::vector<std::filesystem::path>{pass("first.frag", same), pass("second.frag", same)});
    engine.setEffect(2, shared);
    engine.setEffect(6, shared);
    engine.step();
    const std::vector<Rgba> through = test::pixels(360, 360);

    for (std::size_t i = 0; i < plain.size(); i += 97) {
        EXPECT_TRUE(near(through[i], plain[i])) << "at " << i % 360 << ", " << i / 360;
    }
}

TEST_F(EffectTest, AnEffectForAMissingLayerIsRefusedAndChangesNothing) {
    const Renderer renderer(360.0f, 360.0f);
    GraphicEngine engine(test::window());
    engine.push(1, renderer, LayerOptions{});
    const auto effect = std::make_shared<Effect>(
        pass("any.frag", "out vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n"));

    try {
        engine.setEffect(4, effect);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "no layer under key 4");
    }
    EXPECT_FALSE(engine.get(4).has_value());
    EXPECT_EQ(engine.get(1)->get().effect(), nullptr);
    EXPECT_EQ(effect.use_count(), 1);
}

/// A chain that cannot be made: its passes' texts (nothing for a file that does not exist), the
/// pass whose file the message names, and what it says besides.
// Where a compiler's log places an error on line 3: Mesa's and WebGL's own ways.
#ifdef __EMSCRIPTEN__
constexpr const char* ThirdLine = "0:3:";
#else
constexpr const char* ThirdLine = "0:3(";
#endif

struct BadChain {
    const char* name;
    std::vector<std::optional<std::string>> passes;
    std::size_t named;
    std::string says;
};

class EffectBadInput : public EffectTest, public testing::WithParamInterface<BadChain> {};

const std::string good = "out vec4 fragColor;\nvoid main() { fragColor = vec4(1.0); }\n";

// Nothing is left behind: no program, shader or framebuffer more than before.
TEST_P(EffectBadInput, IsRefusedWithAMessageThatNamesTheFile) {
    const BadChain& chain = GetParam();
    std::vector<std::filesystem::path> files;
    for (std::size_t i = 0; i < chain.passes.size(); ++i) {
        const std::string name = "pass" + std::to_string(i) + ".frag";
        files.push_back(chain.passes[i] ? pass(name, *chain.passes[i]) : directory() / name);
    }
    const auto before = test::liveNames();

    std::string message;
    try {
        // The driver reports a failed compile or link as an error of its own too.
        const test::ExpectedGlErrors expected;
        const Effect effect(files);
        FAIL() << "no exception";
    } catch (const std::exception& error) {
        message = error.what();
    }

    if (!files.empty()) {
        const std::filesystem::path& file = files[chain.named];
        const std::string named = std::filesystem::exists(file)
                                      ? std::filesystem::canonical(file).string()
                                      : file.string();
        EXPECT_NE(message.find(named), std::string::npos) << message;
    }
    EXPECT_NE(message.find(chain.says), std::string::npos) << message;
    EXPECT_EQ(test::liveNames(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, EffectBadInput,
    testing::Values(
        BadChain{"NoPass", {}, 0, "an effect needs at least one pass"},
        BadChain{"MissingFile", {std::nullopt}, 0, "Can't open : "},
        BadChain{"LaterFileMissing", {good, std::nullopt}, 1, "Can't open : "},
        // The error is on the file's third line, whatever the engine puts before it.
        BadChain{"CompileError",
                 {good, "out vec4 fragColor;\nvoid main() {\n    fragColor = vec4(1.0) +;\n}\n"},
                 1,
                 ThirdLine},
        BadChain{"LinkError",
                 {"out vec4 fragColor;\nvoid other() { fragColor = vec4(1.0); }\n"},
                 0,
                 "main"}),
    test::caseName<BadChain>);

} // namespace
} // namespace kelo
