#pragma once

#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/Mesh.hpp>
#include <kelo/engine/ShapeStyle.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/texture/Texture.hpp>

#include <glm/glm.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelo {

/// Lines, rectangles, ellipses, polygons and polylines, filled or outlined, in the world or on
/// the screen, drawn in one instanced call: each shape a quad over its bounds whose fragments
/// measure their distance to the shape, so that every edge is smoothed over one pixel at any
/// zoom. World shapes are drawn in isometric order among themselves, by decreasing depth, then
/// y, then x of their bounds' lower left corner, and by the order of adding among equal keys;
/// screen shapes come after them, in the order of adding. A batch of its own is one group of its
/// layer, drawn before or after a sprite batch as the groups are ordered; a sprite batch's own
/// (`SpriteBatch::shapes`) is drawn among that batch's sprites. Meant to be filled again every
/// frame, for debug drawing.
class ShapeBatch final : public DrawGroup {
public:
    /// Takes the shape shaders' program, linked once for every batch on the context.
    ShapeBatch();

    ShapeBatch(const ShapeBatch&) = delete; // one owner per GL name
    ShapeBatch& operator=(const ShapeBatch&) = delete;
    ShapeBatch(ShapeBatch&&) noexcept = default;
    ShapeBatch& operator=(ShapeBatch&&) noexcept = default;

    /// A line `width` wide from `from` to `to`, with the style's caps. Throws
    /// std::invalid_argument for a width that is not positive.
    void line(glm::vec2 from, glm::vec2 to, float width, const ShapeStyle& style = {});
    /// The rectangle from its lower left corner `low` of `size`, turned by `rotation` degrees
    /// counter-clockwise about its centre. Throws std::invalid_argument for a negative size or
    /// outline.
    void rectangle(glm::vec2 low, glm::vec2 size, const ShapeStyle& style = {},
                   float rotation = 0.0f);
    /// The circle of `radius` about `centre`; throws as `ellipse` does.
    void circle(glm::vec2 centre, float radius, const ShapeStyle& style = {});
    /// The ellipse of `radii` along its axes about `centre`, turned by `rotation` degrees.
    /// Throws std::invalid_argument for a radius that is not positive or a negative outline.
    void ellipse(glm::vec2 centre, glm::vec2 radii, const ShapeStyle& style = {},
                 float rotation = 0.0f);
    /// The polygon through `points`, closed from the last back to the first; a point inside an
    /// odd number of times is inside. Throws std::invalid_argument for fewer than 3 points or a
    /// negative outline.
    void polygon(const std::vector<glm::vec2>& points, const ShapeStyle& style = {});
    /// The open path through `points`, `width` wide, its joins and ends round. Throws
    /// std::invalid_argument for fewer than 2 points or a width that is not positive.
    void polyline(const std::vector<glm::vec2>& points, float width, const ShapeStyle& style = {});

    /// Removes every shape.
    void clear();
    /// The number of shapes held.
    std::size_t size() const { return m_keys.size(); }

    /// Uploads the shapes when they changed since the last draw, then draws them into the bound
    /// framebuffer over its viewport. Leaves the batch's vertex array and program bound, and the
    /// paths' texture on unit 0.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

private:
    // Draws its shapes among its sprites, through the four operations below.
    friend class SpriteBatch;

    /// Sorts and uploads the shapes when they changed since; counts the sorts in `m_sorts`.
    void prepare() const;
    /// The rank in drawing order, from `from` on, of the first shape that does not come before
    /// a sprite of the order's key (`depth`, `y`, `x`): world shapes of a lower key come before
    /// it, those of its own key after it and every sprite of that key.
    std::size_t before(std::size_t from, std::uint32_t depth, std::uint32_t y,
                       std::uint32_t x) const;
    /// Sets the program's uniforms for the camera and the bound target's viewport.
    void setUp(const Camera& camera) const;
    /// Draws the shapes of ranks `first` to `last` in drawing order, as `setUp` left them.
    void drawRun(std::size_t first, std::size_t last) const;

    /// A shape's place in the order and its instance.
    struct Key {
        std::uint32_t space = 0; // world first
        std::uint32_t depth = 0;
        std::uint32_t y = 0;
        std::uint32_t x = 0;
        std::uint32_t index = 0;
        bool operator<(const Key& other) const;
    };

    /// Adds the shape whose first 8 floats of instance are `shape`, within `low` to `high`.
    void add(const std::array<float, 8>& shape, glm::vec2 low, glm::vec2 high,
             const ShapeStyle& style);
    /// Appends `points` to the paths and returns the index of the first.
    std::size_t path(const std::vector<glm::vec2>& points);

    std::unique_ptr<Mesh> m_instances;
    std::shared_ptr<const Program> m_program;
    Texture m_paths{0, GL_TEXTURE_2D};

    std::vector<float> m_shapes; // instances in the order of adding
    std::vector<Key> m_keys;
    std::vector<float> m_points; // every path's points, x and y
    // Rebuilt by the next draw when the shapes changed: the instances in drawing order.
    mutable std::vector<float> m_sorted;
    mutable std::vector<Key> m_order;
    mutable bool m_edited = false;
    mutable std::size_t m_capacity = 0; // instances the buffer has room for
    mutable std::uint64_t m_sorts = 0;  // so that a sprite batch knows its merge is stale
};

} // namespace kelo
