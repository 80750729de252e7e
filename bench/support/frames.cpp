/*
 * Gives frames a common starting state and measures frame rates by repeating a callback for a
 * second.
 */
#include "support/frames.hpp"

#include <kelo/platform/Window.hpp>

#include <GL/glew.h>

#include <chrono>

namespace kelo::bench {

void beginFrame(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

double framesPerSecond(Window& window, const std::function<void(int)>& frame) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int frames = 0;
    while (Clock::now() - start < std::chrono::seconds(1)) {
        frame(frames);
        window.swapBuffers();
        ++frames;
    }
    glFinish();
    // Divides by the time really taken, since the last frame and glFinish run past the second: 120
    // frames in 1.2 s give 100.
    return frames / std::chrono::duration<double>(Clock::now() - start).count();
}

double framesPerSecond(Window& window, const std::function<void()>& frame) {
    // Capturing by reference is enough, as the lambda is used only during this call.
    return framesPerSecond(window, [&frame](int) { frame(); });
}

} // namespace kelo::bench
