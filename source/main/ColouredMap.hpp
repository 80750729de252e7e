#pragma once

#include <kelo/scene/Image.hpp>
#include <kelo/texture/Texture.hpp>

#include <glm/glm.hpp>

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

    /// Where a cube stands: the map coordinates given to `to_screen_coordinate` for it (x the
    /// column, y the row) and the level it is raised by.
    struct Cube {
        glm::vec2 cell;
        float level;
    };

    /// The cubes, in the order of the cells, row by row.
    const std::vector<std::unique_ptr<kelo::Image>>& images() const { return m_images; }
    /// Where each of `images()` stands, in the same order.
    const std::vector<Cube>& cubes() const { return m_cubes; }
    /// The world position of cell (0, 0) at level 0, from which the cubes are placed.
    glm::vec2 origin() const { return m_origin; }

private:
    std::vector<std::unique_ptr<kelo::Image>> m_images;
    std::vector<Cube> m_cubes;
    glm::vec2 m_origin{0.0f};
    const kelo::Texture m_red{"assets/textures/Cube_Red.png", 0};
    const kelo::Texture m_green{"assets/textures/Cube_Green.png", 0};
    const kelo::Texture m_blue{"assets/textures/Cube_Blue.png", 0};
    const kelo::Texture m_yellow{"assets/textures/Cube_Yellow.png", 0};
};
