#pragma once

#include <functional>

namespace kelo {

class Window;

/// Calls `frame` as long as `window` is open. On the desktop a plain loop that returns once the
/// window closes; in a browser the page's frame callback, which never returns here: what follows
/// the call in `main` does not run there, though `main`'s objects stay alive for the frames.
void frameLoop(const Window& window, const std::function<void()>& frame);

} // namespace kelo
