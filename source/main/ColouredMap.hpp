#pragma once

#include <kelo/scene/Image.hpp>
#include <kelo/texture/Texture.hpp>

#include <memory>
#include <vector>

namespace kelo {
class ImageGroup;
class Window;
} // namespace kelo

/// The demo's map: 10 × 10 cells whose value is the larger of their row and column, each cell but
/// the one of value 0 a cube raised by its value less 3, coloured by its value modulo 4. Owns the
/// cubes and their pictures, which the group it filled refers to.
class ColouredMap {
public:
    /// Loads the red, green, blue and yellow pictures, places the cubes about the window's
    /// centre column and adds them to `group`.
    ColouredMap(const kelo::Window& window, kelo::ImageGroup& group);

    /// The cubes, in the order of the cells, row by row.
    const std::vector<std::unique_ptr<kelo::Image>>& images() const { return m_images; }

private:
    std::vector<std::unique_ptr<kelo::Image>> m_images;
    const kelo::Texture m_red{"assets/textures/Cube_Red.png", 0};
    const kelo::Texture m_green{"assets/textures/Cube_Green.png", 0};
    const kelo::Texture m_blue{"assets/textures/Cube_Blue.png", 0};
    const kelo::Texture m_yellow{"assets/textures/Cube_Yellow.png", 0};
};
