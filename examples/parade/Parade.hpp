#pragma once

#include <kelo/engine/ImageGroup.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/scene/Image.hpp>
#include <kelo/texture/Texture.hpp>

#include <memory>
#include <vector>

namespace kelo {
class GraphicEngine;
} // namespace kelo

/// The example's scene, drawn 360 × 360: an 8 × 8 isometric ground of green cubes on one layer,
/// and a red, a yellow and a blue cube walking to and fro across it, one cell a second, on the
/// layer above. One view shows both and sways 40 units to either side every 8 seconds.
class Parade {
public:
    /// Loads the pictures and places every cube; needs a current OpenGL context.
    Parade();

    /// Puts the ground on layer 0 and the walkers on layer 1 of `engine`. The engine must stop
    /// drawing them before the parade goes.
    void show(kelo::GraphicEngine& engine) const;
    /// Moves the parade `seconds` on: the walkers step on and are sorted again for the isometric
    /// order, and the view sways.
    void advance(double seconds);

private:
    /// A cube walking along one row of the ground, back and forth between its two ends.
    struct Walker {
        std::unique_ptr<kelo::Image> image;
        float row = 0.0f;
        double start = 0.0; // where it is at time 0 on its round of 14 cells, there and back
    };

    void placeWalkers();

    const kelo::Texture m_green{"assets/textures/Cube_Green.png", 0};
    const kelo::Texture m_red{"assets/textures/Cube_Red.png", 0};
    const kelo::Texture m_yellow{"assets/textures/Cube_Yellow.png", 0};
    const kelo::Texture m_blue{"assets/textures/Cube_Blue.png", 0};
    // The groups refer to the images by address, so each image lives on the heap.
    std::vector<std::unique_ptr<kelo::Image>> m_ground;
    std::vector<Walker> m_walkers;
    kelo::ImageGroup m_groundGroup;
    kelo::ImageGroup m_walkerGroup;
    // Both layers draw through this renderer, so moving its view pans both alike.
    kelo::Renderer m_renderer{360.0f, 360.0f};
    double m_time = 0.0;
};
