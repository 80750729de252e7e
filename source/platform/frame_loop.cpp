#include <kelo/platform/frame_loop.hpp>

#include <kelo/platform/Window.hpp>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#endif

namespace kelo {

#ifdef __EMSCRIPTEN__
namespace {

struct Frames {
    const Window* window;
    const std::function<void()>* frame;
};

void step(void* arguments) {
    const auto* frames = static_cast<const Frames*>(arguments);
    if (!frames->window->isOpen()) {
        emscripten_cancel_main_loop();
        return;
    }
    (*frames->frame)();
}

} // namespace
#endif

void frameLoop(const Window& window, const std::function<void()>& frame) {
#ifdef __EMSCRIPTEN__
    // The browser calls back once a frame; simulating an endless loop keeps the caller's stack,
    // and with it what `frame` refers to.
    static Frames frames;
    frames = {&window, &frame};
    emscripten_set_main_loop_arg(step, &frames, 0, true);
#else
    while (window.isOpen()) {
        frame();
    }
#endif
}

} // namespace kelo
