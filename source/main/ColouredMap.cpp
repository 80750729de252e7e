/*
 * Builds the raised, coloured cube map from a fixed table of heights. The constructor walks the
 * table row by row, creating a picture and a matching `Cube` record for every non-zero height,
 * then hands the finished pictures to the group. The group is given references to them, so each
 * picture lives behind its own pointer and keeps its address while the vector grows.
 */
#include <kelo/main/ColouredMap.hpp>

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/main/to_screen_coordinate.hpp>
#include <kelo/platform/Window.hpp>

namespace {

// clang-format off
constexpr int heights[100] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
    1, 1, 2, 3, 4, 5, 6, 7, 8, 9,
    2, 2, 2, 3, 4, 5, 6, 7, 8, 9,
    3, 3, 3, 3, 4, 5, 6, 7, 8, 9,
    4, 4, 4, 4, 4, 5, 6, 7, 8, 9,
    5, 5, 5, 5, 5, 5, 6, 7, 8, 9,
    6, 6, 6, 6, 6, 6, 6, 7, 8, 9,
    7, 7, 7, 7, 7, 7, 7, 7, 8, 9,
    8, 8, 8, 8, 8, 8, 8, 8, 8, 9,
    9, 9, 9, 9, 9, 9, 9, 9, 9, 9,
};
// clang-format on

} // namespace

ColouredMap::ColouredMap(const kelo::Window& window, kelo::ImageGroup& group) {
    const kelo::Texture* const colours[] = {&m_red, &m_green, &m_blue, &m_yellow};
    m_origin = glm::vec2(static_cast<float>(window.width() >> 1),
                         static_cast<float>(window.height() >> 3));
    std::size_t column = 0;
    std::size_t row = 0;
    for (const int value : heights) {
        if (column == 10) {
            column = 0;
            ++row;
        }
        // Skipping both pushes for the 0 cell keeps `m_images` and `m_cubes` index for index, 99
        // entries each.
        if (value != 0) {
            auto& image = m_images.emplace_back(std::make_unique<kelo::Image>(*colours[value % 4]));
            const glm::vec2 cell(static_cast<float>(column), static_cast<float>(row));
            // Value 1 sinks to level -2, 3 lies at 0 and 9 rises to 6.
            const float level = static_cast<float>(value) - 3.0f;
            image->setPosition(m_origin + to_screen_coordinate(cell, 32.0f, 32.0f, level));
            m_cubes.push_back({cell, level});
        }
        ++column;
    }
    for (const auto& image : m_images) {
        group.add(*image);
        image->setSize({32.0f, 32.0f});
    }
}
