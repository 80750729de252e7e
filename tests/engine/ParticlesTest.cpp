#include <kelo/engine/Particles.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/RenderTarget.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kelo {
namespace {

using test::Rgba;

constexpr int Side = 200;
const Rgba none{0, 0, 0, 0};

/// An atlas of one white 4 × 4 picture.
Atlas whiteAtlas() {
    const std::vector<unsigned char> white(4 * 4 * 4, 255);
    return Atlas(std::vector<std::pair<std::string, TextureBuffer>>{
        {"white", TextureBuffer(4, 4, white.data(), GL_RGBA)}});
}

/// A style whose particles fly along +x at 40 units a second, fall at 16 units a second
/// squared, and stay 4 units wide and opaque white for 2 seconds.
ParticleStyle straight(const Atlas& atlas) {
    ParticleStyle style;
    style.rect = atlas.rect(0);
    style.lifetime = 2.0f;
    style.speed = 40.0f;
    style.direction = 0.0f;
    style.cone = 0.0f;
    style.acceleration = {0.0f, -16.0f};
    style.sizeAtBirth = style.sizeAtDeath = 4.0f;
    style.colours = {glm::vec4(1.0f), glm::vec4(1.0f)};
    return style;
}

// Bytes that reached buffers through glBufferSubData while a counter is alive.
std::size_t subDataBytes = 0;
PFNGLBUFFERSUBDATAPROC realBufferSubData = nullptr;
void GLAPIENTRY countBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size,
                                   const void* data) {
    subDataBytes += static_cast<std::size_t>(size);
    realBufferSubData(target, offset, size, data);
}

/// Counts the bytes uploaded while alive.
class UploadCounter {
public:
    UploadCounter() {
        realBufferSubData = glBufferSubData;
        glBufferSubData = countBufferSubData;
        subDataBytes = 0;
    }
    ~UploadCounter() { glBufferSubData = realBufferSubData; }
    UploadCounter(const UploadCounter&) = delete;
    UploadCounter& operator=(const UploadCounter&) = delete;
    std::size_t bytes() const { return subDataBytes; }
};

class ParticlesTest : public test::GlTest {
protected:
    // The other tests of the binary draw with the window's viewport.
    ~ParticlesTest() override {
        const glm::ivec2 size = test::window().framebufferSize();
        glViewport(0, 0, size.x, size.y);
    }

    /// Draws `particles` at `seconds` into a cleared 200 × 200 target over the world's
    /// (0, 0) to (200, 200), blended as the engine's passes are; the target stays bound for
    /// reading.
    void drawAt(Particles& particles, double seconds) {
        m_pass.begin();
        particles.setTime(seconds);
        particles.draw(test::window(), m_view, {});
    }

    /// Whether exactly the 4 × 4 pixels about `centre` are lit, the pixels next to them not.
    static void expectSquareAt(glm::ivec2 centre, const Rgba& colour) {
        for (int y = -2; y < 2; ++y) {
            for (int x = -2; x < 2; ++x) {
                EXPECT_EQ(test::pixel(centre.x + x, centre.y + y), colour) << x << ", " << y;
            }
        }
        for (const glm::ivec2 beside :
             {glm::ivec2(-3, 0), glm::ivec2(2, 0), glm::ivec2(0, -3), glm::ivec2(0, 2)}) {
            EXPECT_EQ(test::pixel(centre.x + beside.x, centre.y + beside.y), none);
        }
    }

    const Atlas m_atlas = whiteAtlas();
    FrameBuffer m_target{Side, Side};
    RenderTarget m_pass{m_target.identifier(), Side, Side, glm::vec4(0.0f)};
    View m_view{{0.0f, 0.0f}, {static_cast<float>(Side), static_cast<float>(Side)}, -10.0f, 10.0f};
};

TEST_F(ParticlesTest, AParticleIsWhereItsAgeSaysAndGoneAfterItsLife) {
    Particles particles(m_atlas, straight(m_atlas), 16);
    particles.emit({50.0f, 100.0f}, 1, 1.0);
    // p0 + v t + a t^2 / 2 for t = 0, 0.5, 1.5: (50, 100), (70, 98), (110, 82).
    const Rgba white{255, 255, 255, 255};
    drawAt(particles, 1.0);
    expectSquareAt({50, 100}, white);
    drawAt(particles, 1.5);
    expectSquareAt({70, 98}, white);
    drawAt(particles, 2.5);
    expectSquareAt({110, 82}, white);
    drawAt(particles, 3.0 + 1e-3); // past its two seconds
    EXPECT_EQ(test::pixel(130, 68), none);
    drawAt(particles, 0.5); // before its birth
    EXPECT_EQ(test::pixel(50, 100), none);
}

TEST_F(ParticlesTest, SizeTurnAndColourFollowTheLife) {
    ParticleStyle style = straight(m_atlas);
    style.speed = 0.0f;
    style.acceleration = {0.0f, 0.0f};
    style.sizeAtBirth = 4.0f;
    style.sizeAtDeath = 12.0f;
    style.spin = 45.0f; // an eighth of a turn a second
    style.colours = {{1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}};
    Particles particles(m_atlas, style, 4);
    particles.emit({100.0f, 100.0f}, 1, 0.0);
    drawAt(particles, 1.0); // halfway: 8 wide, red and blue half each, turned 45 degrees
    const Rgba middle = test::pixel(100, 100);
    EXPECT_NEAR(middle[0], 128, 1);
    EXPECT_EQ(middle[1], 0);
    EXPECT_NEAR(middle[2], 128, 1);
    // Turned by 45 degrees, the 8-wide square is a diamond reaching 5.66 along the axes: pixel
    // centres x + y from its centre up to that are inside, the corner a square would fill not.
    EXPECT_NE(test::pixel(104, 100), none); // 4.5 + 0.5
    EXPECT_EQ(test::pixel(105, 100), none); // 5.5 + 0.5
    EXPECT_NE(test::pixel(102, 102), none); // 2.5 + 2.5
    EXPECT_EQ(test::pixel(103, 103), none); // 3.5 + 3.5, inside the square unturned
    drawAt(particles, 2.0);                 // its last moment: blue, 12 wide, turned 90 degrees
    EXPECT_EQ(test::pixel(100, 100), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(test::pixel(105, 105), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(test::pixel(106, 100), none);
}

TEST_F(ParticlesTest, LiveParticlesUploadNothingAndAFullRingDropsTheOldest) {
    Particles particles(m_atlas, straight(m_atlas), 2);
    const UploadCounter counter;
    particles.emit({20.0f, 20.0f}, 1, 0.0);
    particles.emit({20.0f, 60.0f}, 1, 0.0);
    particles.emit({20.0f, 100.0f}, 1, 0.0); // takes the first's place
    drawAt(particles, 0.0);
    EXPECT_EQ(counter.bytes(), 2 * 7 * sizeof(float)); // only what the ring still holds
    EXPECT_EQ(test::pixel(20, 20), none);
    EXPECT_NE(test::pixel(20, 60), none);
    EXPECT_NE(test::pixel(20, 100), none);
    for (int frame = 1; frame <= 10; ++frame) {
        drawAt(particles, 0.1 * frame);
    }
    EXPECT_EQ(counter.bytes(), 2 * 7 * sizeof(float));
    EXPECT_EQ(particles.live(), 2U);
}

TEST_F(ParticlesTest, AFlowSpreadsItsBirthsOverTheTime) {
    ParticleStyle style = straight(m_atlas);
    style.lifetime = 0.35f;
    Particles particles(m_atlas, style, 64);
    particles.flow({0.0f, 0.0f}, 10.0f, 0.0); // starts the clock
    particles.flow({0.0f, 0.0f}, 10.0f, 0.25);
    particles.flow({0.0f, 0.0f}, 10.0f, 1.0);
    particles.setTime(1.0);
    // Born at 0.1, 0.2, ... 1.0: those since 0.65 live.
    EXPECT_EQ(particles.live(), 4U);
    particles.setTime(100.0);
    EXPECT_EQ(particles.live(), 0U);
}

TEST_F(ParticlesTest, RefusesStylesItCannotDraw) {
    const ParticleStyle good = straight(m_atlas);
    EXPECT_THROW(Particles(m_atlas, good, 0), std::invalid_argument);
    ParticleStyle style = good;
    style.colours.clear();
    EXPECT_THROW(Particles(m_atlas, style, 8), std::invalid_argument);
    style = good;
    style.lifetimeSpread = 2.0f;
    EXPECT_THROW(Particles(m_atlas, style, 8), std::invalid_argument);
    style = good;
    style.rect = {0, 0, 500, 4};
    EXPECT_THROW(Particles(m_atlas, style, 8), std::out_of_range);
}

} // namespace
} // namespace kelo
