/*
 * Lays out 100 white cubes as a flat 10 × 10 isometric grid and registers them with the group.
 * Every cube shares the one white texture held by the floor.
 */
#include <kelo/main/Floor.hpp>

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/main/to_screen_coordinate.hpp>
#include <kelo/platform/Window.hpp>

Floor::Floor(const kelo::Window& window, kelo::ImageGroup& group) {
    // Half a 32-wide tile left of centre: a 360 × 360 window gives (164, 90).
    const glm::vec2 origin(static_cast<float>(window.width() >> 1) - 16.0f,
                           static_cast<float>(window.height() >> 2));
    std::size_t column = 0;
    std::size_t row = 0;
    for (int i = 0; i < 100; ++i) {
        if (column == 10) {
            column = 0;
            ++row;
        }
        auto& image = m_images.emplace_back(std::make_unique<kelo::Image>(m_white));
        const glm::vec2 cell(static_cast<float>(column), static_cast<float>(row));
        // Level 0 for every cell keeps the grid flat.
        image->setPosition(origin + to_screen_coordinate(cell, 32.0f, 32.0f, 0.0f));
        ++column;
    }
    for (const auto& image : m_images) {
        group.add(*image);
        image->setSize({32.0f, 32.0f});
    }
}
