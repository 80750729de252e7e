#include "parade/Parade.hpp"

#include <kelo/engine/GraphicEngine.hpp>

#include <cmath>
#include <numbers>

namespace {

constexpr int side = 8; // cells along each edge of the ground

/// The lower left corner of a 32 × 32 cube standing on a cell, `level` cubes up: a column step
/// moves it right and up, a row step left and up, a level half a cube up.
glm::vec2 place(float column, float row, float level) {
    return {164.0f + 16.0f * (column - row), 80.0f + 8.0f * (column + row) + 16.0f * level};
}

} // namespace

Parade::Parade() {
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            auto& cube = m_ground.emplace_back(std::make_unique<kelo::Image>(m_green));
            cube->setPosition(place(static_cast<float>(column), static_cast<float>(row), 0.0f));
            m_groundGroup.add(*cube);
        }
    }
    // Red and yellow walk adjacent rows in opposite directions and pass each other; where they
    // meet, red, on the nearer row, must cover yellow.
    m_walkers.push_back({std::make_unique<kelo::Image>(m_red), 1.0f, 7.0f});
    m_walkers.push_back({std::make_unique<kelo::Image>(m_yellow), 2.0f, 3.0f});
    m_walkers.push_back({std::make_unique<kelo::Image>(m_blue), 5.0f, 3.0f});
    placeWalkers();
    for (const Walker& walker : m_walkers) {
        m_walkerGroup.add(*walker.image);
    }
}

void Parade::show(kelo::GraphicEngine& engine) const {
    engine.push(0, m_renderer);
    engine.push(0, 0, m_groundGroup);
    engine.push(1, m_renderer);
    engine.push(1, 0, m_walkerGroup);
}

void Parade::advance(double seconds) {
    m_time += seconds;
    placeWalkers(); // the group puts each walker in its new place in the order
    const double sway = 40.0 * std::sin(std::numbers::pi * m_time / 4.0);
    m_renderer.view().setPosition({static_cast<float>(sway), 0.0f});
}

void Parade::placeWalkers() {
    constexpr double last = side - 1;
    for (const Walker& walker : m_walkers) {
        const double round = std::fmod(walker.start + m_time, 2.0 * last);
        const double column = round <= last ? round : 2.0 * last - round;
        walker.image->setPosition(place(static_cast<float>(column), walker.row, 1.0f));
    }
}
