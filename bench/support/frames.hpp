#pragma once

#include <functional>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The window's framebuffer bound over `width` x `height`, cleared to opaque black, with alpha
/// blending on: every side of a comparison starts its frame alike.
void beginFrame(int width, int height);

/// Frames a second of `frame` over one second, each frame followed by a swap. `frame` is given
/// the number of the frame in the run, from 0. The run ends with glFinish, so that the last
/// frames' drawing counts.
double framesPerSecond(Window& window, const std::function<void(int)>& frame);

/// The same for a frame that does not need its number.
double framesPerSecond(Window& window, const std::function<void()>& frame);

} // namespace kelo::bench
