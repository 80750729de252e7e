// Sparks: a fountain of particles from the bottom of the window, and a burst wherever the left
// button is pressed. `sparks --screenshot OUT.png` saves the fountain as it stands 2 seconds in
// and exits. Every spark is uploaded once, when it is born; the GPU moves it from then on.
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Particles.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Window.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>
#include <kelo/texture/screenshot.hpp>

#include <cmath>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Width = 640;
constexpr int Height = 480;

/// A round white dot that fades to its edge.
kelo::TextureBuffer dot() {
    constexpr int Side = 16;
    std::vector<unsigned char> texels;
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side; ++x) {
            const float distance = std::hypot(static_cast<float>(x) + 0.5f - Side / 2.0f,
                                              static_cast<float>(y) + 0.5f - Side / 2.0f);
            const float alpha = std::max(0.0f, 1.0f - distance / (Side / 2.0f));
            texels.insert(texels.end(),
                          {255, 255, 255, static_cast<unsigned char>(255.0f * alpha)});
        }
    }
    return {Side, Side, texels.data(), GL_RGBA};
}

kelo::ParticleStyle sparks(const kelo::Atlas& atlas) {
    kelo::ParticleStyle style;
    style.rect = atlas.rect(0);
    style.lifetime = 1.4f;
    style.lifetimeSpread = 0.4f;
    style.speed = 330.0f;
    style.speedSpread = 60.0f;
    style.direction = 90.0f;
    style.cone = 40.0f;
    style.acceleration = {0.0f, -320.0f};
    style.sizeAtBirth = 9.0f;
    style.sizeAtDeath = 3.0f;
    style.colours = {{1.0f, 1.0f, 0.9f, 1.0f},
                     {1.0f, 0.8f, 0.2f, 1.0f},
                     {1.0f, 0.35f, 0.05f, 0.8f},
                     {0.6f, 0.1f, 0.0f, 0.0f}};
    return style;
}

} // namespace

int main(int argc, char** argv) {
    const bool screenshot = argc == 3 && std::strcmp(argv[1], "--screenshot") == 0;
    if (argc != 1 && !screenshot) {
        std::cerr << "usage: sparks [--screenshot OUT.png]" << std::endl;
        return 1;
    }
    try {
        kelo::Window window;
        // A picture needs no display: without one, the window is headless.
        kelo::WindowOptions options;
        if (screenshot) {
            options.headless = kelo::WindowOptions::Headless::WithoutDisplay;
        }
        window.open("Sparks", Width, Height, options);
        const kelo::Atlas atlas(
            std::vector<std::pair<std::string, kelo::TextureBuffer>>{{"dot", dot()}});
        kelo::Particles particles(atlas, sparks(atlas), 20'000);
        const kelo::Renderer renderer(window);
        kelo::GraphicEngine engine(window);
        engine.push(0, renderer);
        engine.push(0, 0, particles);
        const glm::vec2 fountain(Width / 2.0f, 20.0f);

        if (screenshot) {
            // Two seconds of flow, in frames of a sixtieth, then one frame shown and saved.
            for (int frame = 0; frame <= 120; ++frame) {
                particles.flow(fountain, 1500.0f, frame / 60.0);
            }
            particles.setTime(2.0);
            engine.step();
            kelo::screenshot(window).save(argv[2]);
            return 0;
        }
        const double start = kelo::Window::Time();
        while (window.isOpen()) {
            window.pollEvents();
            const double now = kelo::Window::Time() - start;
            particles.flow(fountain, 1500.0f, now);
            if (window.wasPressed(kelo::MouseButton::Left)) {
                const glm::dvec2 cursor = window.cursor();
                particles.emit(
                    {static_cast<float>(cursor.x), static_cast<float>(window.height() - cursor.y)},
                    400, now);
            }
            particles.setTime(now);
            engine.step();
        }
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
