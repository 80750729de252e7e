#pragma once

#include <kelo/scene/Image.hpp>
#include <kelo/texture/Texture.hpp>

#include <memory>
#include <vector>

namespace kelo {
class ImageGroup;
class Window;
} // namespace kelo

/// The demo's flat floor: a white cube on each cell of a 10 × 10 grid. Owns the cubes and their
/// picture, which the group it filled refers to.
class Floor {
public:
    /// Loads the white picture, places the cubes about the window's centre column and adds them
    /// to `group`.
    Floor(const kelo::Window& window, kelo::ImageGroup& group);

    /// The cubes, in the order of the cells, row by row.
    const std::vector<std::unique_ptr<kelo::Image>>& images() const { return m_images; }

private:
    std::vector<std::unique_ptr<kelo::Image>> m_images;
    const kelo::Texture m_white{"assets/textures/Cube_White.png", 0};
};
