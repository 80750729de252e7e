#pragma once

#include "frame/Scene.hpp"
#include "frame/Side.hpp"

#include <memory>

namespace kelo {
class Window;
}

namespace kelo::bench {

/// The scene drawn through kelo's engine, or null while the engine is not built into this
/// benchmark yet.
std::unique_ptr<Side> makeEngineSide(Window& window, const Scene& scene);

} // namespace kelo::bench
