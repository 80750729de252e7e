#include <kelo/engine/SpriteBatch.hpp>

#include <kelo/engine/quad_primitive.hpp>
#include <kelo/scene/Camera.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/Atlas.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>

namespace kelo {
namespace {

// Per instance: the corner (0, 0) in the world and the edges to corners (1, 0) and (0, 1), the
// texture coordinates of corners (0, 0) and (1, 1), and the tint in four bytes.
constexpr std::size_t Floats = 11;
// Instances uploaded through the staging buffer at a time.
constexpr std::size_t Chunk = 4096;
// Runs of stale instances closer than this are uploaded as one: a few unchanged instances cost
// less than another call.
constexpr std::uint32_t UploadGap = 8;
// Runs of visible instances closer than this are drawn as one.
constexpr std::uint32_t DrawGap = 16;
// Stale runs kept before they are merged.
constexpr std::size_t DirtyRuns = 1024;

struct Corners {
    glm::vec2 origin; // where corner (0, 0) lands
    glm::vec2 across; // from there to corner (1, 0)
    glm::vec2 up;     // from there to corner (0, 1)
};

Corners corners(const Sprite& sprite) {
    const float radians = glm::radians(sprite.rotation);
    const float c = sprite.rotation == 0.0f ? 1.0f : std::cos(radians);
    const float s = sprite.rotation == 0.0f ? 0.0f : std::sin(radians);
    const auto turn = [&](glm::vec2 v) { return glm::vec2(c * v.x - s * v.y, s * v.x + c * v.y); };
    return {sprite.position + sprite.origin + turn(-sprite.origin), turn({sprite.size.x, 0.0f}),
            turn({0.0f, sprite.size.y})};
}

/// The tint as the instance holds it.
std::array<std::uint8_t, 4> tintBytes(const glm::vec4& tint) {
    const glm::vec4 bytes = glm::round(glm::clamp(tint, 0.0f, 1.0f) * 255.0f);
    return {static_cast<std::uint8_t>(bytes.r), static_cast<std::uint8_t>(bytes.g),
            static_cast<std::uint8_t>(bytes.b), static_cast<std::uint8_t>(bytes.a)};
}

/// Whether the sprite's tint changes its picture, once in bytes.
bool tinted(const Sprite& sprite) {
    constexpr std::array<std::uint8_t, 4> white = {255, 255, 255, 255};
    return tintBytes(sprite.tint) != white;
}

void instance(const Sprite& sprite, glm::vec2 atlas, float* out) {
    const Corners place = corners(sprite);
    glm::vec2 low = glm::vec2(sprite.rect.x, sprite.rect.y) / atlas;
    glm::vec2 high =
        glm::vec2(sprite.rect.x + sprite.rect.width, sprite.rect.y + sprite.rect.height) / atlas;
    if (sprite.mirrorHorizontally) {
        std::swap(low.x, high.x);
    }
    if (sprite.mirrorVertically) {
        std::swap(low.y, high.y);
    }
    const float values[Floats - 1] = {
        place.origin.x, place.origin.y, place.across.x, place.across.y, place.up.x,
        place.up.y,     low.x,          low.y,          high.x,         high.y};
    std::copy(values, values + Floats - 1, out);
    const std::array<std::uint8_t, 4> bytes = tintBytes(sprite.tint);
    std::memcpy(out + Floats - 1, bytes.data(), sizeof(bytes));
}

/// The first rank from `first` on, before `last`, where `inside` stops holding, given that it
/// holds over a prefix: found by doubling steps, then halving, so a short prefix costs little.
template <typename Predicate>
std::uint32_t gallop(std::uint32_t first, std::uint32_t last, Predicate inside) {
    if (first == last || !inside(first)) {
        return first;
    }
    // inside(low) holds; the end is in (low, high], high being last or a rank outside.
    std::uint32_t low = first;
    std::uint32_t step = 1;
    while (low + step < last && inside(low + step)) {
        low += step;
        step *= 2;
    }
    std::uint32_t high = std::min(low + step, last);
    ++low;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (inside(middle)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace

SpriteBatch::SpriteBatch(const Atlas& atlas)
    : m_texture(atlas.texture()),
      m_atlasSize(static_cast<float>(atlas.width()), static_cast<float>(atlas.height())),
      m_instances(std::make_unique<VerticeBuffer>(
          *m_vertexArray, std::list{layout::Vec4, layout::Vec2, layout::Vec4, layout::Bytes4}, 0,
          EditMode::Dynamic, 1)),
      m_program(
          Program::Shared(shaderDirectory() / "Sprite.vert", shaderDirectory() / "Sprite.frag")),
      m_untintedProgram(Program::Shared(shaderDirectory() / "Sprite.vert",
                                        shaderDirectory() / "Sprite-Untinted.frag")) {
    // Every batch samples unit 0.
    for (const auto& program : {m_program, m_untintedProgram}) {
        program->use();
        program->setUniform("uAtlas", 0);
    }
    m_staging.resize(Chunk * Floats);
    m_dirty.reserve(DirtyRuns);
    clear();
}

SpriteId SpriteBatch::add(const Sprite& sprite) {
    check(sprite);
    std::uint32_t slot = 0;
    if (m_free.empty()) {
        slot = static_cast<std::uint32_t>(m_sprites.size());
        m_sprites.push_back(sprite);
        m_generations.push_back(1);
    } else {
        slot = m_free.back();
        m_free.pop_back();
        m_sprites[slot] = sprite;
        ++m_generations[slot];
    }
    m_pending.push_back(slot);
    reach(sprite);
    m_tinted += tinted(sprite);
    return {slot, m_generations[slot]};
}

void SpriteBatch::set(SpriteId id, const Sprite& sprite) {
    const std::uint32_t slot = held(id);
    check(sprite);
    settle();
    const auto found =
        std::lower_bound(m_order.begin(), m_order.end(), slot,
                         [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    m_tinted = m_tinted - tinted(m_sprites[slot]) + tinted(sprite);
    m_sprites[slot] = sprite;
    reach(sprite);
    // Moved to its new rank, the sprites between shifting by one.
    auto to = found;
    const auto compare = [this](std::uint32_t a, std::uint32_t b) { return before(a, b); };
    if (found != m_order.begin() && before(slot, *(found - 1))) {
        to = std::upper_bound(m_order.begin(), found, slot, compare);
        std::rotate(to, found, found + 1);
    } else if (found + 1 != m_order.end() && before(*(found + 1), slot)) {
        to = std::lower_bound(found + 1, m_order.end(), slot, compare) - 1;
        std::rotate(found, found + 1, to + 1);
    }
    const auto from = static_cast<std::uint32_t>(found - m_order.begin());
    const auto rank = static_cast<std::uint32_t>(to - m_order.begin());
    touch(std::min(from, rank), std::max(from, rank) + 1);
}

const Sprite& SpriteBatch::get(SpriteId id) const {
    return m_sprites[held(id)];
}

void SpriteBatch::remove(SpriteId id) {
    const std::uint32_t slot = held(id);
    settle();
    const auto found =
        std::lower_bound(m_order.begin(), m_order.end(), slot,
                         [this](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    const auto rank = static_cast<std::uint32_t>(found - m_order.begin());
    m_order.erase(found);
    m_tinted -= tinted(m_sprites[slot]);
    ++m_generations[slot];
    m_free.push_back(slot);
    touch(rank, static_cast<std::uint32_t>(m_order.size()));
}

void SpriteBatch::clear() {
    for (const std::uint32_t slot : m_order) {
        ++m_generations[slot];
        m_free.push_back(slot);
    }
    for (const std::uint32_t slot : m_pending) {
        ++m_generations[slot];
        m_free.push_back(slot);
    }
    m_order.clear();
    m_pending.clear();
    m_dirty.clear();
    m_tinted = 0;
    m_reachLow = glm::vec2(std::numeric_limits<float>::max());
    m_reachHigh = glm::vec2(std::numeric_limits<float>::lowest());
}

void SpriteBatch::draw(const Window&, const Camera& camera,
                       const std::vector<std::reference_wrapper<const Texture>>&) const {
    settle();
    if (m_order.empty()) {
        return;
    }
    upload();
    cull(camera);
    const Program& program = m_tinted == 0 ? *m_untintedProgram : *m_program;
    program.use();
    program.setUniform("uProj", camera.projection());
    program.setUniform("uView", camera.view());
    m_texture.bind(0);
    for (const auto& [first, last] : m_runs) {
        m_instances->point(first);
        glDrawArraysInstanced(quad_primitive(), 0, 4, static_cast<GLsizei>(last - first));
    }
}

std::uint32_t SpriteBatch::held(SpriteId id) const {
    if (id.slot >= m_generations.size() || m_generations[id.slot] != id.generation ||
        id.generation % 2 == 0) {
        throw std::out_of_range("no sprite " + id.str() + " in the batch");
    }
    return id.slot;
}

void SpriteBatch::check(const Sprite& sprite) const {
    const Atlas::Rect& rect = sprite.rect;
    if (float(rect.x) + float(rect.width) > m_atlasSize.x ||
        float(rect.y) + float(rect.height) > m_atlasSize.y) {
        throw std::out_of_range("rectangle " + std::to_string(rect.x) + ", " +
                                std::to_string(rect.y) + ", " + std::to_string(rect.width) + " x " +
                                std::to_string(rect.height) + " is outside the atlas of " +
                                std::to_string(int(m_atlasSize.x)) + " x " +
                                std::to_string(int(m_atlasSize.y)));
    }
}

void SpriteBatch::reach(const Sprite& sprite) {
    const Corners place = corners(sprite);
    const glm::vec2 a = place.origin - sprite.position;
    for (const glm::vec2 corner :
         {a, a + place.across, a + place.up, a + place.across + place.up}) {
        m_reachLow = glm::min(m_reachLow, corner);
        m_reachHigh = glm::max(m_reachHigh, corner);
    }
}

bool SpriteBatch::before(std::uint32_t a, std::uint32_t b) const {
    const Sprite& first = m_sprites[a];
    const Sprite& second = m_sprites[b];
    if (first.depth != second.depth) {
        return first.depth > second.depth;
    }
    if (first.position.y != second.position.y) {
        return first.position.y > second.position.y;
    }
    if (first.position.x != second.position.x) {
        return first.position.x > second.position.x;
    }
    return a < b;
}

void SpriteBatch::settle() const {
    if (m_pending.empty()) {
        return;
    }
    const auto compare = [this](std::uint32_t a, std::uint32_t b) { return before(a, b); };
    std::sort(m_pending.begin(), m_pending.end(), compare);
    // Everything from the first newcomer's rank on moves.
    const auto first = static_cast<std::uint32_t>(
        std::upper_bound(m_order.begin(), m_order.end(), m_pending.front(), compare) -
        m_order.begin());
    const std::size_t middle = m_order.size();
    m_order.insert(m_order.end(), m_pending.begin(), m_pending.end());
    std::inplace_merge(m_order.begin() + first,
                       m_order.begin() + static_cast<std::ptrdiff_t>(middle), m_order.end(),
                       compare);
    // A batch filled at once holds no second copy of its slots.
    std::vector<std::uint32_t>().swap(m_pending);
    touch(first, static_cast<std::uint32_t>(m_order.size()));
}

void SpriteBatch::touch(std::uint32_t first, std::uint32_t last) const {
    if (first >= last) {
        return;
    }
    if (m_dirty.size() == DirtyRuns) {
        // Merged in place; runs that still do not fit become one.
        std::sort(m_dirty.begin(), m_dirty.end());
        std::size_t kept = 0;
        for (const Run& run : m_dirty) {
            if (kept != 0 && run.first <= m_dirty[kept - 1].second + UploadGap) {
                m_dirty[kept - 1].second = std::max(m_dirty[kept - 1].second, run.second);
            } else {
                m_dirty[kept++] = run;
            }
        }
        m_dirty.resize(kept);
        if (kept > DirtyRuns / 2) {
            const Run all{m_dirty.front().first, m_dirty.back().second};
            m_dirty.assign(1, all);
        }
    }
    m_dirty.emplace_back(first, last);
}

void SpriteBatch::upload() const {
    const std::size_t count = m_order.size();
    if (count > m_capacity) {
        // Grown by half again, so that a batch that keeps growing reallocates rarely; the new
        // store holds nothing yet.
        m_capacity = std::max(count, m_capacity + m_capacity / 2);
        m_instances->reallocate(m_capacity * Floats);
        m_dirty.assign(1, Run{0, static_cast<std::uint32_t>(count)});
    }
    if (m_dirty.empty()) {
        return;
    }
    std::sort(m_dirty.begin(), m_dirty.end());
    std::size_t i = 0;
    while (i < m_dirty.size()) {
        std::uint32_t first = m_dirty[i].first;
        std::uint32_t last = m_dirty[i].second;
        for (++i; i < m_dirty.size() && m_dirty[i].first <= last + UploadGap; ++i) {
            last = std::max(last, m_dirty[i].second);
        }
        last = std::min(last, static_cast<std::uint32_t>(count));
        while (first < last) {
            const std::uint32_t end = std::min<std::uint32_t>(last, first + Chunk);
            for (std::uint32_t rank = first; rank < end; ++rank) {
                instance(m_sprites[m_order[rank]], m_atlasSize,
                         &m_staging[(rank - first) * Floats]);
            }
            m_instances->write(std::size_t{first} * Floats, m_staging.data(),
                               std::size_t{end - first} * Floats);
            first = end;
        }
    }
    m_dirty.clear();
}

void SpriteBatch::cull(const Camera& camera) const {
    // The world rectangle the view shows, widened by how far sprites reach from their position:
    // a sprite whose position lies outside it cannot show.
    const glm::mat4 toWorld = glm::inverse(camera.projection() * camera.view());
    glm::vec2 low(std::numeric_limits<float>::max());
    glm::vec2 high(std::numeric_limits<float>::lowest());
    for (const glm::vec2 corner :
         {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
        const glm::vec4 world = toWorld * glm::vec4(corner, 0.0f, 1.0f);
        low = glm::min(low, glm::vec2(world) / world.w);
        high = glm::max(high, glm::vec2(world) / world.w);
    }
    low -= m_reachHigh;
    high -= m_reachLow;

    const auto count = static_cast<std::uint32_t>(m_order.size());
    const auto at = [this](std::uint32_t rank) -> const Sprite& {
        return m_sprites[m_order[rank]];
    };
    m_runs.clear();
    // Within one depth the order runs down y, and within one y down x: the visible ranks of a
    // depth are a band of rows, and those of a row one run.
    std::uint32_t rank = 0;
    while (rank < count) {
        const float depth = at(rank).depth;
        const std::uint32_t level =
            gallop(rank, count, [&](std::uint32_t r) { return at(r).depth == depth; });
        std::uint32_t row =
            gallop(rank, level, [&](std::uint32_t r) { return at(r).position.y > high.y; });
        const std::uint32_t band =
            gallop(row, level, [&](std::uint32_t r) { return at(r).position.y >= low.y; });
        while (row < band) {
            const float y = at(row).position.y;
            const std::uint32_t end =
                gallop(row, band, [&](std::uint32_t r) { return at(r).position.y == y; });
            const std::uint32_t first =
                gallop(row, end, [&](std::uint32_t r) { return at(r).position.x > high.x; });
            const std::uint32_t last =
                gallop(first, end, [&](std::uint32_t r) { return at(r).position.x >= low.x; });
            emit(first, last);
            row = end;
        }
        rank = level;
    }
}

void SpriteBatch::emit(std::uint32_t first, std::uint32_t last) const {
    if (first >= last) {
        return;
    }
    if (!m_runs.empty() && first <= m_runs.back().second + DrawGap) {
        m_runs.back().second = last;
    } else {
        m_runs.emplace_back(first, last);
    }
}

} // namespace kelo
