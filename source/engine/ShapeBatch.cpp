/*
 * Collects shapes, sorts them and draws them as instanced quads. A shape call checks its
 * arguments, then add appends thirteen floats to m_shapes and a key to m_keys; polygons and
 * polylines also store their points through path. Those calls touch no OpenGL: they set m_edited,
 * and the next prepare sorts the keys, uploads the floats in that order and rewrites the path
 * texture. before, setUp and drawRun work on what prepare left, so it must run first. draw goes
 * through the whole batch in one run.
 */
#include <kelo/engine/ShapeBatch.hpp>

#include <kelo/engine/quad_primitive.hpp>
#include <kelo/scene/Camera.hpp>
#include <kelo/scene/isometric_sorter.hpp>
#include <kelo/shader/shader_directory.hpp>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>
#include <tuple>

namespace kelo {
namespace {

// Per instance: the shape's two points (or a path's first point and count), the cosine and sine
// of its turn, half its stroke and its kind, its bounds, and its colour in four bytes.
constexpr std::size_t Floats = 13;
// The paths' points a row of their texture holds; the fragment stage divides by it too.
constexpr std::size_t PathRow = 1024;

// The kinds, and the flags above them, as the fragment stage reads them.
enum Kind : unsigned int { Line = 0, Rectangle = 1, Ellipse = 2, Polygon = 3, Polyline = 4 };
// The kind fills the low three bits and the cap starts at bit 3, which leaves it two bits below
// the screen flag. A screen polyline with cap value 1 is 4 + 8 + 32 = 44.
constexpr unsigned int CapShift = 3;
constexpr unsigned int ScreenFlag = 32;

std::string number(float value) {
    std::string text = std::to_string(value);
    // std::to_string writes six decimals, so 2.500000 becomes 2.5. The point stops the trimming,
    // which keeps the zero of 10, and is then dropped itself.
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

void positive(float value, const char* what) {
    // Negated rather than written as value <= 0, so that NaN is refused too.
    if (!(value > 0.0f)) {
        throw std::invalid_argument(std::string(what) + " " + number(value) + " is not positive");
    }
}

void outline(const ShapeStyle& style) {
    if (!(style.outline >= 0.0f)) {
        throw std::invalid_argument("outline " + number(style.outline) + " is negative");
    }
}

float code(Kind kind, const ShapeStyle& style) {
    return static_cast<float>(kind | static_cast<unsigned int>(style.cap) << CapShift |
                              (style.space == ShapeStyle::Space::Screen ? ScreenFlag : 0u));
}

// Carries four colour bytes in the space of one float. Only the bit pattern counts, so the result
// must be copied and never computed with. The clamp keeps each channel within a byte: 0.2 becomes
// 51, and 1.5 becomes 255.
float colourBits(const glm::vec4& colour) {
    const glm::vec4 bytes = glm::round(glm::clamp(colour, 0.0f, 1.0f) * 255.0f);
    const std::array<std::uint8_t, 4> packed = {
        static_cast<std::uint8_t>(bytes.r), static_cast<std::uint8_t>(bytes.g),
        static_cast<std::uint8_t>(bytes.b), static_cast<std::uint8_t>(bytes.a)};
    float bits = 0.0f;
    std::memcpy(&bits, packed.data(), sizeof(bits));
    return bits;
}

/// The bounds of the rectangle of half size `half` about `centre` turned by (cos, sin).
std::pair<glm::vec2, glm::vec2> turnedBounds(glm::vec2 centre, glm::vec2 half, float c, float s) {
    // The absolute values make this hold for a turn into any quadrant. A half size of (3, 1)
    // turned by 90 degrees reaches (1, 3).
    const glm::vec2 reach(std::abs(c) * half.x + std::abs(s) * half.y,
                          std::abs(s) * half.x + std::abs(c) * half.y);
    return {centre - reach, centre + reach};
}

/// The bounds of a path's points.
std::pair<glm::vec2, glm::vec2> pointBounds(const std::vector<glm::vec2>& points) {
    // Starting from the opposite extremes lets the first point set both corners. Without points
    // the bounds would stay inverted; the callers refuse such paths beforehand.
    glm::vec2 low(std::numeric_limits<float>::max());
    glm::vec2 high(std::numeric_limits<float>::lowest());
    for (const glm::vec2 point : points) {
        low = glm::min(low, point);
        high = glm::max(high, point);
    }
    return {low, high};
}

} // namespace

bool ShapeBatch::Key::operator<(const Key& other) const {
    // World shapes (space 0) come before screen shapes (1). The index settles ties, so equal
    // places keep the order of adding although std::sort is not stable.
    return std::tie(space, depth, y, x, index) <
           std::tie(other.space, other.depth, other.y, other.x, other.index);
}

ShapeBatch::ShapeBatch()
    : m_instances(std::make_unique<Mesh>(
          std::list{layout::Vec4, layout::Vec4, layout::Vec4, layout::Bytes4}, std::size_t{0},
          EditMode::Dynamic, 1u)),
      m_program(
          Program::Shared(shaderDirectory() / "Shape.vert", shaderDirectory() / "Shape.frag")) {
    m_program->use();
    m_program->setUniform("uPaths", 0);
    // Read by texel, never filtered; one point until a path comes.
    m_paths.bind(0);
    // OpenGL's default minifying filter expects mipmaps, and only level 0 is filled here.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    const std::array<float, 2> origin = {0.0f, 0.0f};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, 1, 1, 0, GL_RG, GL_FLOAT, origin.data());
}

void ShapeBatch::line(glm::vec2 from, glm::vec2 to, float width, const ShapeStyle& style) {
    positive(width, "width");
    const float half = width / 2.0f;
    const glm::vec2 along = to - from;
    const float length = std::hypot(along.x, along.y);
    // From (0, 0) to (3, 4) the direction is (0.6, 0.8). A line whose ends meet has none and takes
    // (1, 0) instead of dividing by zero.
    const float c = length > 0.0f ? along.x / length : 1.0f;
    const float s = length > 0.0f ? along.y / length : 0.0f;
    // Caps reach at most a half width past the ends, round ones or square.
    const glm::vec2 reach(half);
    add({from.x, from.y, to.x, to.y, c, s, half, code(Line, style)}, glm::min(from, to) - reach,
        glm::max(from, to) + reach, style);
}

void ShapeBatch::rectangle(glm::vec2 low, glm::vec2 size, const ShapeStyle& style, float rotation) {
    if (!(size.x >= 0.0f && size.y >= 0.0f)) {
        throw std::invalid_argument("size " + number(size.x) + " x " + number(size.y) +
                                    " is negative");
    }
    outline(style);
    const float radians = glm::radians(rotation);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    const glm::vec2 half = size / 2.0f;
    const glm::vec2 centre = low + half;
    // Half the outline lies beyond the edge, so the bounds grow by that much before the turn. Size
    // (4, 2) at (0, 0) with outline 1 and no turn gives (-0.5, -0.5) to (4.5, 2.5).
    const auto [from, to] = turnedBounds(centre, half + style.outline / 2.0f, c, s);
    add({centre.x, centre.y, half.x, half.y, c, s, style.outline / 2.0f, code(Rectangle, style)},
        from, to, style);
}

void ShapeBatch::circle(glm::vec2 centre, float radius, const ShapeStyle& style) {
    ellipse(centre, glm::vec2(radius), style);
}

void ShapeBatch::ellipse(glm::vec2 centre, glm::vec2 radii, const ShapeStyle& style,
                         float rotation) {
    positive(radii.x, "radius");
    positive(radii.y, "radius");
    outline(style);
    const float radians = glm::radians(rotation);
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // These are the bounds of the turned box around the ellipse, so they may be loose: radii (2,
    // 1) at 45 degrees without outline give a reach of 2.12, where the curve itself reaches 1.58.
    const auto [from, to] = turnedBounds(centre, radii + style.outline / 2.0f, c, s);
    add({centre.x, centre.y, radii.x, radii.y, c, s, style.outline / 2.0f, code(Ellipse, style)},
        from, to, style);
}

void ShapeBatch::polygon(const std::vector<glm::vec2>& points, const ShapeStyle& style) {
    // Checked before path stores anything, so a refused polygon leaves the batch as it was.
    if (points.size() < 3) {
        throw std::invalid_argument("a polygon needs 3 points, not " +
                                    std::to_string(points.size()));
    }
    outline(style);
    const auto [low, high] = pointBounds(points);
    const auto first = static_cast<float>(path(points));
    const float half = style.outline / 2.0f;
    // The points stay in the path texture, so the instance holds only the first one's index and
    // their count. Two zeros fill the unused places, and (1, 0) means no turn.
    add({first, static_cast<float>(points.size()), 0.0f, 0.0f, 1.0f, 0.0f, half,
         code(Polygon, style)},
        low - half, high + half, style);
}

void ShapeBatch::polyline(const std::vector<glm::vec2>& points, float width,
                          const ShapeStyle& style) {
    if (points.size() < 2) {
        throw std::invalid_argument("a polyline needs 2 points, not " +
                                    std::to_string(points.size()));
    }
    positive(width, "width");
    const auto [low, high] = pointBounds(points);
    const auto first = static_cast<float>(path(points));
    const float half = width / 2.0f;
    add({first, static_cast<float>(points.size()), 0.0f, 0.0f, 1.0f, 0.0f, half,
         code(Polyline, style)},
        low - half, high + half, style);
}

void ShapeBatch::clear() {
    m_shapes.clear();
    m_keys.clear();
    m_points.clear();
    // The sorted copies still hold the old shapes; this flag has the next prepare empty them.
    m_edited = true;
}

void ShapeBatch::draw(const Window&, const Camera& camera,
                      const std::vector<std::reference_wrapper<const Texture>>&) const {
    prepare();
    if (!m_order.empty()) {
        setUp(camera);
        drawRun(0, m_order.size());
    }
}

void ShapeBatch::prepare() const {
    if (!m_edited) {
        return;
    }
    // Sorts a copy, because m_keys must stay in the order of adding: add takes its size as the
    // next shape's index into m_shapes.
    m_order = m_keys;
    // Shapes added in drawing order, as screen shapes always are, need no sort.
    if (!std::is_sorted(m_order.begin(), m_order.end())) {
        std::sort(m_order.begin(), m_order.end());
    }
    m_sorted.resize(m_shapes.size());
    for (std::size_t rank = 0; rank < m_order.size(); ++rank) {
        // A shape added as number 5 and ranked 2 moves from floats 65 to 77 to floats 26 to 38.
        std::copy_n(&m_shapes[m_order[rank].index * Floats], Floats, &m_sorted[rank * Floats]);
    }
    const std::size_t count = m_order.size();
    // A fresh store each time, grown by half again when too small: writing into the one the
    // last frame still draws from would wait for that frame.
    m_capacity = std::max(count, count > m_capacity ? m_capacity + m_capacity / 2 : m_capacity);
    m_instances->buffer.reallocate(m_capacity * Floats);
    if (count != 0) {
        m_instances->buffer.write(0, m_sorted.data(), count * Floats);
    }
    m_paths.bind(0);
    if (!m_points.empty()) {
        const std::size_t points = m_points.size() / 2;
        // Rounded up to whole rows, since the upload reads a full rectangle: 2500 points take 3
        // rows, and the last 572 texels stay zero.
        const std::size_t rows = (points + PathRow - 1) / PathRow;
        std::vector<float> texels(rows * PathRow * 2, 0.0f);
        std::copy(m_points.begin(), m_points.end(), texels.begin());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RG32F, static_cast<GLsizei>(PathRow),
                     static_cast<GLsizei>(rows), 0, GL_RG, GL_FLOAT, texels.data());
    }
    m_edited = false;
    // Counts every rebuild, even one that found the keys already in order.
    ++m_sorts;
}

// Walks from rank `from` to the first shape that does not come strictly before the given place; a
// shape at that very place is left out. With keys (1, 5, 0), (2, 3, 0) and (2, 7, 0), asking for
// (2, 7, 0) from 0 returns 2. Screen shapes stop the walk, as their level zero keys would
// otherwise pass as the earliest.
std::size_t ShapeBatch::before(std::size_t from, std::uint32_t depth, std::uint32_t y,
                               std::uint32_t x) const {
    while (from < m_order.size() && m_order[from].space == 0 &&
           std::tie(m_order[from].depth, m_order[from].y, m_order[from].x) <
               std::tie(depth, y, x)) {
        ++from;
    }
    return from;
}

void ShapeBatch::setUp(const Camera& camera) const {
    // The pass set the viewport to the target: screen shapes are placed in its pixels. A draw
    // group is told the window and the camera, neither of which knows a layer's size.
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    m_program->use();
    m_program->setUniform("uProj", camera.projection());
    m_program->setUniform("uView", camera.view());
    m_program->setUniform(
        "uPixels", glm::vec2(static_cast<float>(viewport[2]), static_cast<float>(viewport[3])));
}

// Draws the ranks from `first` up to but not including `last`, so 3 to 7 is four instances.
// Program and texture are bound anew because other draws may have come since setUp.
void ShapeBatch::drawRun(std::size_t first, std::size_t last) const {
    if (first == last) {
        return;
    }
    m_program->use();
    m_paths.bind(0);
    // The draw call below counts its instances from 0, so the run's start has to be set on the
    // buffer.
    m_instances->buffer.point(first);
    glDrawArraysInstanced(quad_primitive(), 0, 4, static_cast<GLsizei>(last - first));
}

void ShapeBatch::add(const std::array<float, 8>& shape, glm::vec2 low, glm::vec2 high,
                     const ShapeStyle& style) {
    const auto index = static_cast<std::uint32_t>(m_keys.size());
    const bool screen = style.space == ShapeStyle::Space::Screen;
    // Screen shapes keep the order of adding: their keys beyond the space are level.
    m_keys.push_back({screen ? 1u : 0u, screen ? 0u : isometric_key(style.depth),
                      screen ? 0u : isometric_key(low.y), screen ? 0u : isometric_key(low.x),
                      index});
    m_shapes.insert(m_shapes.end(), shape.begin(), shape.end());
    // Eight floats, four of bounds and one of colour make up Floats; prepare finds a shape by that
    // stride, so the two must change together.
    m_shapes.insert(m_shapes.end(), {low.x, low.y, high.x, high.y, colourBits(style.colour)});
    m_edited = true;
}

std::size_t ShapeBatch::path(const std::vector<glm::vec2>& points) {
    // Coordinates lie flat as x, y, so half the size is the next point's index: after paths of 3
    // and 5 points it is 8.
    const std::size_t first = m_points.size() / 2;
    for (const glm::vec2 point : points) {
        m_points.push_back(point.x);
        m_points.push_back(point.y);
    }
    return first;
}

} // namespace kelo
