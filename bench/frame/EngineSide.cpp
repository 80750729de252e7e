#include "frame/EngineSide.hpp"

namespace kelo::bench {

// THE ENGINE GOES HERE. Once ImageGroup, Layer and GraphicEngine are on this branch, return a Side
// that owns, for this scene: four Textures stored from scene.pictures (RGBA, bottom row first, as
// a flipped TextureBuffer holds them); one Image per entry of scene.images on its picture, at
// (x, y) with the size Scene::Size × Scene::Size; one ImageGroup holding them all; a Renderer of
// the window's size pushed as layer 0 of a GraphicEngine on the window, with the group as its
// group 0. Its frame() is one GraphicEngine::step(). The harness does the rest: warm-up,
// interleaving with the reference, clocks, allocations, memory and the ratio column.
// Until then there is no engine to measure, and no number is made up for it.
std::unique_ptr<Side> makeEngineSide(Window&, const Scene&) {
    return nullptr;
}

} // namespace kelo::bench
