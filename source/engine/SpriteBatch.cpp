#include <kelo/engine/SpriteBatch.hpp>

#include <kelo/engine/quad_texel.hpp>
#include <kelo/platform/Context.hpp>
#include <kelo/scene/Camera.hpp>
#include <kelo/scene/isometric_sorter.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/read_alpha.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <list>
#include <stdexcept>
#include <string>

namespace kelo {
namespace {

// Per vertex of a batch that plays animations, the sprite's data for its vertex stage to place
// the corner: the corner (0, 0) in the world and the edges to corners (1, 0) and (0, 1), the
// texture coordinates of corners (0, 0) and (1, 1), and the tint in four bytes. Per vertex of a
// batch without animations, the corner placed: where it lands in the world, its texture
// coordinate and the tint, less than half as much for llvmpipe's vertex stage to fetch. In a
// batch of several pages, then the page; a batch of one page leaves it out, so that it uploads
// and fetches no more than it draws with.
constexpr std::size_t Floats = 11;
constexpr std::size_t PlacedFloats = 5;
// Runs of changed instances closer than this are uploaded as one: a few unchanged instances
// cost less than another call, the more in a browser, where each call is checked and sent on.
#ifdef __EMSCRIPTEN__
constexpr std::uint32_t UploadGap = 64;
#else
constexpr std::uint32_t UploadGap = 8;
#endif
// Each sprite is drawn as four vertices that repeat its instance, not as an instance: llvmpipe
// runs an instanced draw's vertex stage instance by instance, and placed quads go faster. Runs
// are written out at most this many sprites at a time.
constexpr std::size_t UploadChunk = 256;
// Runs of unedited sprites whose rank shifted move on the GPU from this many sprites on, and at
// most this many a draw (the scratch store they pass through holds as many); the others are made
// again.
constexpr std::size_t MoveRun = 32;
constexpr std::size_t MoveRoom = 16384;
// A block that grows past this many sprites is split in halves; one that falls under an eighth
// of it is merged into a neighbour.
constexpr std::size_t BlockSize = 1024;
// Sprites that may join a block beyond half of what it holds before it is sorted again.
constexpr std::size_t Joining = 64;
// A block sorted again with at most one newcomer for this many sprites that stayed places them
// by binary search: the keys of the others are not read, and its bounds only widen.
constexpr std::size_t FewNewcomers = 16;
// In a slot's filing: the flag of a sprite that joined its block since the block's last sort,
// and the filing of a slot that holds nothing.
constexpr std::uint32_t Joined = 0x80000000u;
constexpr std::uint32_t Unfiled = 0x7fffffffu;

// Texels a row of the frame tables: rows wrap there, as the vertex stage reads them.
constexpr std::size_t TableWidth = 1024;

// Hands each batch an identity of its own.
std::atomic<std::uint32_t> batches{0};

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

/// The box every frame of `animation` fits in, from the lower left corner of the whole frame:
/// the untrimmed frames' size, or what their rectangles reach where they have none.
glm::vec2 extent(const Animation& animation) {
    glm::vec2 box{0.0f};
    for (const Animation::Frame& frame : animation.frames()) {
        box = glm::max(box, glm::max(frame.size, frame.offset + glm::vec2(frame.rect.width,
                                                                          frame.rect.height)));
    }
    return box;
}

/// The vertex stage's frame tables, four floats a texel, rows of `TableWidth`: one texel an
/// animation (its first step's texel, its steps, one play's milliseconds, the whole
/// animation's or 0 for ever), then three a step of each one's play order, the step shown once
/// a finite animation has ended first: when it ends and its frame's page; the frame's corners
/// (0, 0) and (1, 1) in the box every frame fits in, from 0 to 1; their texture coordinates.
std::vector<float> frameTable(const std::vector<Animation>& animations,
                              const std::vector<std::uint16_t>& pages, glm::vec2 atlas) {
    std::vector<float> table(animations.size() * 4);
    for (std::size_t a = 0; a < animations.size(); ++a) {
        const Animation& animation = animations[a];
        const std::vector<std::uint32_t>& order = animation.order();
        const glm::vec2 box = extent(animation);
        const std::size_t firstStep = table.size() / 4 + 3;
        const float head[4] = {static_cast<float>(firstStep), static_cast<float>(order.size()),
                               static_cast<float>(animation.period()),
                               static_cast<float>(animation.duration())};
        std::copy(head, head + 4, table.begin() + static_cast<std::ptrdiff_t>(a * 4));
        const bool pingPong = animation.direction() == Animation::Direction::PingPong ||
                              animation.direction() == Animation::Direction::PingPongReverse;
        // An ended animation shows where it stops: a ping-pong where it began.
        const std::uint32_t last = pingPong ? order.front() : order.back();
        double end = 0.0;
        for (std::size_t i = 0; i <= order.size(); ++i) {
            const Animation::Frame& frame = animation.frames()[i == 0 ? last : order[i - 1]];
            end += i == 0 ? 0.0 : frame.duration;
            const glm::vec2 size(frame.rect.width, frame.rect.height);
            const glm::vec2 low = glm::vec2(frame.rect.x, frame.rect.y) / atlas;
            const glm::vec2 high = low + size / atlas;
            const float step[12] = {static_cast<float>(end),
                                    static_cast<float>(pages[a]),
                                    0.0f,
                                    0.0f,
                                    frame.offset.x / box.x,
                                    frame.offset.y / box.y,
                                    (frame.offset.x + size.x) / box.x,
                                    (frame.offset.y + size.y) / box.y,
                                    low.x,
                                    low.y,
                                    high.x,
                                    high.y};
            table.insert(table.end(), step, step + 12);
        }
    }
    table.resize((table.size() / 4 + TableWidth - 1) / TableWidth * TableWidth * 4);
    return table;
}

/// The texture coordinates of the sprite's corners (0, 0) and (1, 1), mirroring applied.
glm::vec4 textureRect(const Sprite& sprite, glm::vec2 atlas) {
    glm::vec2 low = glm::vec2(sprite.rect.x, sprite.rect.y) / atlas;
    glm::vec2 high =
        glm::vec2(sprite.rect.x + sprite.rect.width, sprite.rect.y + sprite.rect.height) / atlas;
    if (sprite.mirrorHorizontally) {
        std::swap(low.x, high.x);
    }
    if (sprite.mirrorVertically) {
        std::swap(low.y, high.y);
    }
    return {low, high};
}

/// Writes the sprite's four vertices, `floats` apart, at `out`, for a batch with animations or
/// (`placed`) without.
void vertices(const Sprite& sprite, glm::vec2 atlas, bool placed, std::size_t floats, float* out) {
    const Corners place = corners(sprite);
    const std::array<std::uint8_t, 4> bytes = tintBytes(sprite.tint);
    const std::size_t common = placed ? PlacedFloats : Floats;
    if (placed) {
        const glm::vec4 rect = textureRect(sprite, atlas);
        // Summed as the vertex stage of animations sums them, to the same bits.
        const glm::vec2 across = place.origin + place.across;
        const float corners[4][4] = {
            {place.origin.x, place.origin.y, rect.x, rect.y},
            {across.x, across.y, rect.z, rect.y},
            {across.x + place.up.x, across.y + place.up.y, rect.z, rect.w},
            {place.origin.x + place.up.x, place.origin.y + place.up.y, rect.x, rect.w}};
        for (std::size_t corner = 0; corner < 4; ++corner) {
            std::copy_n(corners[corner], 4, out + corner * floats);
        }
    } else {
        glm::vec4 rect{0.0f};
        if (sprite.animation != 0) {
            // In place of the rectangle: the start, the rate, and below 0 the animation with the
            // mirroring, which no texture coordinate can be. Its frames name their page.
            const float code = static_cast<float>((sprite.animation - 1) * 4 +
                                                  (sprite.mirrorHorizontally ? 1 : 0) +
                                                  (sprite.mirrorVertically ? 2 : 0));
            rect = {sprite.start, sprite.rate, 0.0f, -1.0f - code};
        } else {
            rect = textureRect(sprite, atlas);
        }
        const float values[Floats - 1] = {
            place.origin.x, place.origin.y, place.across.x, place.across.y, place.up.x,
            place.up.y,     rect.x,         rect.y,         rect.z,         rect.w};
        for (std::size_t corner = 0; corner < 4; ++corner) {
            std::copy_n(values, Floats - 1, out + corner * floats);
        }
    }
    for (std::size_t corner = 0; corner < 4; ++corner) {
        float* const vertex = out + corner * floats;
        std::memcpy(vertex + common - 1, bytes.data(), sizeof(bytes));
        if (floats > common) {
            vertex[common] = sprite.animation != 0 ? 0.0f : static_cast<float>(sprite.page);
        }
    }
}

std::list<layout::Value> vertexLayout(bool placed, bool paged) {
    std::list<layout::Value> values =
        placed ? std::list<layout::Value>{layout::Vec2, layout::Vec2, layout::Bytes4}
               : std::list<layout::Value>{layout::Vec4, layout::Vec2, layout::Vec4, layout::Bytes4};
    if (paged) {
        values.push_back(layout::Vec1);
    }
    return values;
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

/// Whether two floats hold the same bits, so that they rank the same.
bool sameBits(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

/// Widens `low` to `high` to take in `point`; a NaN coordinate widens nothing.
void widen(glm::vec2& low, glm::vec2& high, glm::vec2 point) {
    for (int axis = 0; axis < 2; ++axis) {
        low[axis] = point[axis] < low[axis] ? point[axis] : low[axis];
        high[axis] = point[axis] > high[axis] ? point[axis] : high[axis];
    }
}

/// Whether the rectangles `low` to `high` and `from` to `to` share a point.
bool meets(glm::vec2 low, glm::vec2 high, glm::vec2 from, glm::vec2 to) {
    return low.x <= to.x && high.x >= from.x && low.y <= to.y && high.y >= from.y;
}

/// Gives `slots` room for `count`, with a quarter more when it must grow: a block whose size
/// creeps up by a few sprites a sort then reallocates a few times, not at every sort.
void roomFor(std::vector<std::uint32_t>& slots, std::size_t count) {
    if (slots.capacity() < count) {
        slots.reserve(count + count / 4);
    }
}

constexpr glm::vec2 Nowhere{std::numeric_limits<float>::max()};
constexpr glm::vec2 NowhereHigh{std::numeric_limits<float>::lowest()};

} // namespace

SpriteBatch::SpriteBatch(const Atlas& atlas)
    : m_texture(atlas.texture()),
      m_atlasSize(static_cast<float>(atlas.width()), static_cast<float>(atlas.height())),
      m_pages{atlas.texture()}, m_pageSizes{m_atlasSize}, m_identity(++batches) {
    layOut();
    clear();
}

void SpriteBatch::layOut() {
    const bool placed = m_animations.empty();
    const bool paged = m_pageSizes.size() > 1;
    m_corners.reset(); // of the vertex array replaced here
    m_instances =
        std::make_unique<Mesh>(vertexLayout(placed, paged), std::size_t{0}, EditMode::Dynamic);
    m_capacity = 0;
    m_floats = (placed ? PlacedFloats : Floats) + (paged ? 1 : 0);
    m_stillPrograms = programs(placed ? "Sprite-Placed.vert" : "Sprite-Still.vert");
    if (!placed) {
        m_animatedPrograms = programs("Sprite.vert");
    }
    m_shown.clear();
    m_edited = true;
}

SpriteBatch::Programs SpriteBatch::programs(const char* vertex) const {
    const std::string fragment = m_pageSizes.size() > 1 ? "Sprite-Pages" : "Sprite";
    const auto link = [&](const char* kind) {
        auto program = Program::Shared(shaderDirectory() / vertex,
                                       shaderDirectory() / (fragment + kind + ".frag"));
        // Every batch samples the atlas on unit 0 and the frame tables on unit 1.
        program->use();
        program->setUniform("uAtlas", 0);
        if (program->has("uFrames")) {
            program->setUniform("uFrames", 1);
        }
        return program;
    };
    return {link(""), link("-Untinted"), link("-Field")};
}

std::uint16_t SpriteBatch::addPage(const Atlas& atlas) {
    if (m_pageSizes.size() == MaxPages) {
        throw std::length_error("a batch holds at most " + std::to_string(MaxPages) + " pages");
    }
    m_pages.push_back(atlas.texture());
    m_pageSizes.emplace_back(static_cast<float>(atlas.width()), static_cast<float>(atlas.height()));
    glm::vec2 layer{0.0f};
    for (const glm::vec2 size : m_pageSizes) {
        layer = glm::max(layer, size);
    }
    // Array layers are all one size: a page smaller than the largest fills a corner of its own.
    GLint filter = GL_NEAREST;
    m_pages.front().bind(0);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    Texture pages(0, GL_TEXTURE_2D_ARRAY);
    pages.bind(0);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, static_cast<GLsizei>(layer.x),
                 static_cast<GLsizei>(layer.y), static_cast<GLsizei>(m_pages.size()), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
    // Copied on the GPU, through a framebuffer reading each page in turn; the caller's read
    // framebuffer is bound again after.
    GLint reading = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
    GLuint reader = 0;
    glGenFramebuffers(1, &reader);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, reader);
    for (std::size_t page = 0; page < m_pages.size(); ++page) {
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               m_pages[page].identifier(), 0);
        glCopyTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, static_cast<GLint>(page), 0, 0,
                            static_cast<GLsizei>(m_pageSizes[page].x),
                            static_cast<GLsizei>(m_pageSizes[page].y));
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(reading));
    glDeleteFramebuffers(1, &reader);
    m_texture = pages;
    m_atlasSize = layer;
    if (m_pageSizes.size() == 2) {
        layOut();
    }
    // Every texture coordinate is of the new layers' size: each sprite goes up again.
    std::fill(m_changed.begin(), m_changed.end(), true);
    m_edited = true;
    if (!m_animations.empty()) {
        storeFrames();
    }
    return static_cast<std::uint16_t>(m_pageSizes.size() - 1);
}

SpriteId SpriteBatch::add(const Sprite& sprite) {
    check(sprite);
    std::uint32_t slot = 0;
    if (m_free.empty()) {
        slot = static_cast<std::uint32_t>(m_sprites.size());
        m_sprites.push_back(sprite);
        m_changed.push_back(true);
        m_generations.push_back(1);
        m_filing.push_back(Unfiled);
    } else {
        slot = m_free.back();
        m_free.pop_back();
        m_sprites[slot] = sprite;
        m_changed[slot] = true;
        ++m_generations[slot];
    }
    ++m_held;
    reach(sprite);
    m_tinted += tinted(sprite);
    m_animated += sprite.animation != 0;
    file(slot);
    if (seen(sprite.position)) {
        m_blocks[m_filing[slot] & ~Joined].shown = false;
    }
    m_edited = true;
    return {slot, m_generations[slot], m_identity};
}

void SpriteBatch::set(SpriteId id, const Sprite& sprite) {
    const std::uint32_t slot = held(id);
    Sprite& old = m_sprites[slot];
    // A sprite that moves mostly keeps its picture and shape: what was checked and reached then
    // holds still, and the order needs the new key alone.
    if (sprite.rect != old.rect || sprite.page != old.page || sprite.animation != old.animation) {
        check(sprite);
        m_animated = m_animated - (old.animation != 0) + (sprite.animation != 0);
    }
    const bool shaped =
        sprite.size != old.size || sprite.origin != old.origin || sprite.rotation != old.rotation;
    const bool placed = sameBits(sprite.depth, old.depth) &&
                        sameBits(sprite.position.x, old.position.x) &&
                        sameBits(sprite.position.y, old.position.y);
    if (sprite.tint != old.tint) {
        m_tinted = m_tinted - tinted(old) + tinted(sprite);
    }
    // Out of the last draw's view before and after, a move changes nothing that draw gathered.
    const bool shows = !placed && (seen(old.position) || seen(sprite.position));
    old = sprite;
    m_changed[slot] = true;
    if (shaped) {
        reach(sprite);
    }
    m_edited = true;
    if (placed) {
        return;
    }
    // Filed again even when only the bits changed (0 and -0): it lands where it was.
    const std::uint32_t from = m_filing[slot] & ~Joined;
    leave(slot);
    const std::uint32_t to = m_order[rankOf(key(slot), m_blocks[from].rank)];
    join(to, slot);
    if (shows) {
        m_blocks[from].shown = false;
        m_blocks[to].shown = false;
    }
}

const Sprite& SpriteBatch::get(SpriteId id) const {
    return m_sprites[held(id)];
}

void SpriteBatch::remove(SpriteId id) {
    const std::uint32_t slot = held(id);
    m_changed[slot] = true; // whatever stands at its rank in the buffer goes
    if (seen(m_sprites[slot].position)) {
        m_blocks[m_filing[slot] & ~Joined].shown = false;
    }
    leave(slot);
    m_filing[slot] = Unfiled;
    m_tinted -= tinted(m_sprites[slot]);
    m_animated -= m_sprites[slot].animation != 0;
    ++m_generations[slot];
    m_free.push_back(slot);
    --m_held;
    m_edited = true;
}

void SpriteBatch::clear() {
    for (std::uint32_t slot = 0; slot < m_sprites.size(); ++slot) {
        if (m_filing[slot] != Unfiled) {
            m_filing[slot] = Unfiled;
            ++m_generations[slot];
            m_free.push_back(slot);
        }
    }
    m_held = 0;
    m_blocks.clear();
    m_order.clear();
    m_firsts.clear();
    m_spare.clear();
    m_shown.clear(); // nothing of it is kept
    m_edited = true;
    m_tinted = 0;
    m_animated = 0;
    m_reachLow = Nowhere;
    m_reachHigh = NowhereHigh;
}

void SpriteBatch::draw(const Window&, const Camera& camera,
                       const std::vector<std::reference_wrapper<const Texture>>&) const {
    // The world rectangle the view shows, widened by how far sprites reach from their position:
    // a sprite whose position lies outside it cannot show.
    const glm::mat4 toWorld = glm::inverse(camera.projection() * camera.view());
    glm::vec2 low = Nowhere;
    glm::vec2 high = NowhereHigh;
    for (const glm::vec2 corner :
         {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
        const glm::vec4 world = toWorld * glm::vec4(corner, 0.0f, 1.0f);
        widen(low, high, glm::vec2(world) / world.w);
    }
    low -= m_reachHigh;
    high -= m_reachLow;

    if (m_edited || low != m_viewLow || high != m_viewHigh) {
        // Only the blocks that can show are visited; nothing out of view is sorted for a draw.
        // In the same view, a block no edit in view touched shows what it showed: its ranks are
        // copied from the last draw's. With shapes, every key is needed, and everything visited.
        // A list the buffer no longer holds (laid out again, cleared) is no list to copy from.
        const bool again = low == m_viewLow && high == m_viewHigh && !m_shapes && !m_shown.empty();
        m_next.clear();
        m_shownKeys.clear();
        for (const std::uint32_t id : m_order) {
            Block& block = m_blocks[id];
            if (!meets(block.low, block.high, low, high)) {
                block.shown = false;
                continue;
            }
            const auto first = static_cast<std::uint32_t>(m_next.size());
            if (again && block.shown) {
                const auto from = m_shown.begin() + block.shownFirst;
                m_next.insert(m_next.end(), from, from + block.shownCount);
            } else {
                visit(id, low, high, [&](std::uint32_t slot) {
                    m_next.push_back(slot);
                    if (m_shapes) {
                        m_shownKeys.push_back(key(slot));
                    }
                });
            }
            block.shown = true;
            block.shownFirst = first;
            block.shownCount = static_cast<std::uint32_t>(m_next.size()) - first;
        }
        upload(again);
        m_edited = false;
        m_viewLow = low;
        m_viewHigh = high;
        m_shapeSorts = 0; // cut again below
    }
    if (m_shapes) {
        m_shapes->prepare();
        if (m_shapes->m_sorts != m_shapeSorts) {
            cut();
        }
    }
    const Programs& linked = m_animated == 0 ? m_stillPrograms : m_animatedPrograms;
    const Program& program =
        m_field ? *linked.field : (m_tinted == 0 ? *linked.untinted : *linked.tinted);
    if (!m_shown.empty()) {
        program.use();
        program.setUniform("uProj", camera.projection());
        program.setUniform("uView", camera.view());
        if (m_animated != 0) {
            program.setUniform("uTime", m_time);
            m_frames.bind(1);
        }
    }
    const std::size_t count = m_shown.size();
    if (!m_shapes || m_shapes->size() == 0) {
        drawRun(program, 0, count);
        return;
    }
    m_shapes->setUp(camera);
    std::size_t sprite = 0;
    std::size_t shape = 0;
    for (const auto& [rank, shapes] : m_cuts) {
        drawRun(program, sprite, rank);
        m_shapes->drawRun(shape, shapes);
        sprite = rank;
        shape = shapes;
    }
    drawRun(program, sprite, count);
    m_shapes->drawRun(shape, m_shapes->size());
}

void SpriteBatch::cut() const {
    m_cuts.clear();
    std::size_t shape = 0;
    for (std::size_t rank = 0; rank < m_shownKeys.size(); ++rank) {
        const Key& at = m_shownKeys[rank];
        const std::size_t next = m_shapes->before(shape, at.depth, at.y, at.x);
        if (next != shape) {
            m_cuts.emplace_back(rank, next);
            shape = next;
        }
    }
    m_shapeSorts = m_shapes->m_sorts;
}

ShapeBatch& SpriteBatch::shapes() {
    if (!m_shapes) {
        m_shapes = std::make_unique<ShapeBatch>();
        m_edited = true; // the sprites in view are gathered with their keys from now on
    }
    return *m_shapes;
}

void SpriteBatch::drawRun(const Program& program, std::size_t first, std::size_t last) const {
    if (first == last) {
        return;
    }
    // After a run of shapes, the sprites' own again; their uniforms stay with their program.
    program.use();
    m_texture.bind(0);
    m_instances->array.bind();
    // One instance of the run's quads: the same draw as glDrawArrays, through an entry point the
    // loader holds a pointer to, which the tests swap to see what was drawn.
    const auto count = static_cast<GLsizei>(last - first);
    if (m_corners) {
        const std::size_t offset = first * 6 * sizeof(unsigned int);
        glDrawElementsInstanced(GL_TRIANGLES, count * 6, GL_UNSIGNED_INT,
                                reinterpret_cast<const void*>(offset), 1);
    } else {
        glDrawArraysInstanced(GL_QUADS, static_cast<GLint>(first * 4), count * 4, 1);
    }
}

std::optional<SpriteId> SpriteBatch::pick(glm::vec2 point, float threshold) const {
    // A sprite can cover the point only if its position lies this far from it.
    const glm::vec2 low = point - m_reachHigh;
    const glm::vec2 high = point - m_reachLow;
    m_alpha.resize(m_pages.size());
    // From the last drawn on: the first that shows is the front-most.
    for (auto rank = static_cast<std::uint32_t>(m_order.size()); rank-- > 0;) {
        const Block& block = m_blocks[m_order[rank]];
        if (!meets(block.low, block.high, low, high)) {
            continue;
        }
        m_candidates.clear();
        visit(m_order[rank], low, high, [&](std::uint32_t slot) { m_candidates.push_back(slot); });
        for (auto slot = m_candidates.rbegin(); slot != m_candidates.rend(); ++slot) {
            if (shows(m_sprites[*slot], point, threshold)) {
                return SpriteId{*slot, m_generations[*slot], m_identity};
            }
        }
    }
    return std::nullopt;
}

std::uint32_t SpriteBatch::held(SpriteId id) const {
    // Checked in one line, so that the calls that pass stay short enough to be inlined.
    if ((id.batch == 0 || id.batch == m_identity) && id.slot < m_generations.size() &&
        m_generations[id.slot] == id.generation && id.generation % 2 == 1) [[likely]] {
        return id.slot;
    }
    refuse(id);
}

void SpriteBatch::refuse(SpriteId id) const {
    if (id.batch != 0 && id.batch != m_identity) {
        throw std::out_of_range("sprite " + id.str() + " is of batch " + std::to_string(id.batch) +
                                ", not of batch " + std::to_string(m_identity));
    }
    throw std::out_of_range("no sprite " + id.str() + " in the batch");
}

std::uint32_t SpriteBatch::addAnimation(const Animation& animation, std::uint16_t page) {
    for (const Animation::Frame& frame : animation.frames()) {
        check(frame.rect, page);
    }
    m_animations.push_back(animation);
    m_animationPages.push_back(page);
    if (m_animations.size() == 1) {
        layOut();
    }
    storeFrames();
    return static_cast<std::uint32_t>(m_animations.size());
}

void SpriteBatch::storeFrames() {
    const std::vector<float> table = frameTable(m_animations, m_animationPages, m_atlasSize);
    m_frames.store(static_cast<int>(TableWidth), static_cast<int>(table.size() / 4 / TableWidth),
                   table.data());
}

const Animation& SpriteBatch::animation(std::uint32_t number) const {
    if (number == 0 || number > m_animations.size()) {
        throw std::out_of_range("no animation " + std::to_string(number) + " in the batch");
    }
    return m_animations[number - 1];
}

double SpriteBatch::played(const Sprite& sprite, double milliseconds) const {
    // In single precision, as the vertex stage works it out.
    return static_cast<double>((static_cast<float>(milliseconds) - sprite.start) * sprite.rate);
}

std::size_t SpriteBatch::frameAt(SpriteId id, double milliseconds) const {
    const Sprite& sprite = m_sprites[held(id)];
    return sprite.animation == 0
               ? 0
               : animation(sprite.animation).frameAt(played(sprite, milliseconds));
}

bool SpriteBatch::finished(SpriteId id, double milliseconds) const {
    const Sprite& sprite = m_sprites[held(id)];
    return sprite.animation != 0 &&
           animation(sprite.animation).finished(played(sprite, milliseconds));
}

void SpriteBatch::check(const Sprite& sprite) const {
    if (sprite.animation == 0) {
        check(sprite.rect, sprite.page);
    } else {
        animation(sprite.animation);
    }
}

void SpriteBatch::check(const Atlas::Rect& rect, std::uint16_t number) const {
    if (number >= m_pageSizes.size()) {
        throw std::out_of_range("no page " + std::to_string(number) + " in a batch of " +
                                std::to_string(m_pageSizes.size()));
    }
    const glm::vec2 page = m_pageSizes[number];
    if (float(rect.x) + float(rect.width) > page.x || float(rect.y) + float(rect.height) > page.y) {
        throw std::out_of_range("rectangle " + std::to_string(rect.x) + ", " +
                                std::to_string(rect.y) + ", " + std::to_string(rect.width) + " x " +
                                std::to_string(rect.height) + " is outside the atlas of " +
                                std::to_string(int(page.x)) + " x " + std::to_string(int(page.y)));
    }
}

void SpriteBatch::reach(const Sprite& sprite) {
    const Corners place = corners(sprite);
    const glm::vec2 a = place.origin - sprite.position;
    for (const glm::vec2 corner :
         {a, a + place.across, a + place.up, a + place.across + place.up}) {
        widen(m_reachLow, m_reachHigh, corner);
    }
}

SpriteBatch::Key SpriteBatch::key(std::uint32_t slot) const {
    const Sprite& sprite = m_sprites[slot];
    return {isometric_key(sprite.depth), isometric_key(sprite.position.y),
            isometric_key(sprite.position.x), slot};
}

bool SpriteBatch::seen(glm::vec2 position) const {
    return position.x >= m_viewLow.x && position.x <= m_viewHigh.x && position.y >= m_viewLow.y &&
           position.y <= m_viewHigh.y;
}

void SpriteBatch::file(std::uint32_t slot) {
    if (m_order.empty()) {
        m_order.push_back(makeBlock());
        m_firsts.emplace_back();
        m_blocks[m_order.front()].rank = 0;
    }
    // The first block takes every key before the second's first.
    const auto found = std::upper_bound(m_firsts.begin() + 1, m_firsts.end(), key(slot));
    join(m_order[static_cast<std::size_t>(found - m_firsts.begin() - 1)], slot);
}

std::uint32_t SpriteBatch::rankOf(const Key& key, std::uint32_t near) const {
    // A moving sprite mostly lands in its block or a neighbour: searched outwards from there, that
    // costs a comparison or two, where a search over every block missed at every step.
    const auto count = static_cast<std::uint32_t>(m_order.size());
    if (near > 0 && key < m_firsts[near]) {
        return near -
               gallop(0, near, [&](std::uint32_t back) { return key < m_firsts[near - back]; });
    }
    return gallop(near + 1, count, [&](std::uint32_t rank) { return !(key < m_firsts[rank]); }) - 1;
}

void SpriteBatch::join(std::uint32_t id, std::uint32_t slot) const {
    Block& block = m_blocks[id];
    widen(block.low, block.high, m_sprites[slot].position);
    // Joined since the block's last sort and not gone since, it is among the newcomers already:
    // a sprite moving every frame within its block is counted there once.
    if (m_filing[slot] == (id | Joined)) {
        return;
    }
    block.joined.push_back(slot);
    m_filing[slot] = id | Joined;
    if (block.joined.size() <= block.sorted.size() / 2 + Joining) {
        return;
    }
    // Most of what joined may have left again (units walking to and fro): dropping those costs a
    // filing a slot and reads no sprite. The block is sorted only when what stays new is still
    // a large share of it, or it must split or merge, so that the work stays amortised over the
    // edits that caused it and what is out of view is never sorted for nothing.
    compact(id);
    const std::size_t size = block.sorted.size() + block.joined.size();
    if (block.joined.size() > block.sorted.size() / 4 + Joining || size > BlockSize ||
        size < BlockSize / 8) {
        settle(id);
        reshape(block.rank);
    }
}

void SpriteBatch::leave(std::uint32_t slot) {
    // One that joined since the last sort stands in the newcomers, which are checked anyway.
    if ((m_filing[slot] & Joined) == 0) {
        ++m_blocks[m_filing[slot]].left;
    }
}

void SpriteBatch::compact(std::uint32_t id) const {
    Block& block = m_blocks[id];
    if (block.left > 0) {
        std::erase_if(block.sorted, [&](std::uint32_t slot) { return m_filing[slot] != id; });
        block.left = 0;
    }
    // The first entry of a newcomer still filed here takes the plain filing, which its later
    // entries then miss; the flag goes back on after.
    std::erase_if(block.joined, [&](std::uint32_t slot) {
        if (m_filing[slot] != (id | Joined)) {
            return true;
        }
        m_filing[slot] = id;
        return false;
    });
    for (const std::uint32_t slot : block.joined) {
        m_filing[slot] = id | Joined;
    }
}

void SpriteBatch::settle(std::uint32_t id) const {
    compact(id);
    Block& block = m_blocks[id];
    // The newcomers' keys, each read once.
    m_keys.clear();
    for (const std::uint32_t slot : block.joined) {
        m_keys.push_back(key(slot));
    }
    std::sort(m_keys.begin(), m_keys.end());
    if (m_keys.size() * FewNewcomers <= block.sorted.size()) {
        place(block, id);
        return;
    }
    // Merged, each sprite's key and position read once, the bounds taken on the way.
    m_merged.clear();
    block.low = Nowhere;
    block.high = NowhereHigh;
    auto newcomer = m_keys.begin();
    for (const std::uint32_t slot : block.sorted) {
        const Key stays = key(slot);
        for (; newcomer != m_keys.end() && *newcomer < stays; ++newcomer) {
            m_filing[newcomer->slot] = id;
            m_merged.push_back(newcomer->slot);
            widen(block.low, block.high, m_sprites[newcomer->slot].position);
        }
        m_merged.push_back(slot);
        widen(block.low, block.high, m_sprites[slot].position);
    }
    for (; newcomer != m_keys.end(); ++newcomer) {
        m_filing[newcomer->slot] = id;
        m_merged.push_back(newcomer->slot);
        widen(block.low, block.high, m_sprites[newcomer->slot].position);
    }
    roomFor(block.sorted, m_merged.size());
    block.sorted.assign(m_merged.begin(), m_merged.end());
    block.joined.clear();
    // Room for what may join before the next sort, so that edits allocate nothing.
    roomFor(block.joined, block.sorted.size() / 2 + Joining + 1);
}

void SpriteBatch::place(Block& block, std::uint32_t id) const {
    // Where each newcomer goes among those that stayed, all found before anything moves.
    const auto kept = static_cast<std::ptrdiff_t>(block.sorted.size());
    m_merged.clear();
    for (const Key& newcomer : m_keys) {
        const auto at = std::lower_bound(
            block.sorted.begin(), block.sorted.begin() + kept, newcomer,
            [&](std::uint32_t slot, const Key& other) { return key(slot) < other; });
        m_merged.push_back(static_cast<std::uint32_t>(at - block.sorted.begin()));
        m_filing[newcomer.slot] = id;
        widen(block.low, block.high, m_sprites[newcomer.slot].position);
    }
    roomFor(block.sorted, block.sorted.size() + m_keys.size());
    block.sorted.resize(block.sorted.size() + m_keys.size());
    // From the last newcomer back, each stretch of those that stayed moves up once.
    auto end = kept;
    for (auto j = static_cast<std::ptrdiff_t>(m_keys.size()); j-- > 0;) {
        const auto at = static_cast<std::ptrdiff_t>(m_merged[static_cast<std::size_t>(j)]);
        std::move_backward(block.sorted.begin() + at, block.sorted.begin() + end,
                           block.sorted.begin() + end + j + 1);
        block.sorted[static_cast<std::size_t>(at + j)] = m_keys[static_cast<std::size_t>(j)].slot;
        end = at;
    }
    block.joined.clear();
}

std::uint32_t SpriteBatch::reshape(std::uint32_t rank) const {
    const std::uint32_t id = m_order[rank];
    const std::size_t size = m_blocks[id].sorted.size();
    if (size > BlockSize) {
        // Halves, each of them its own block after this one.
        constexpr std::size_t Half = BlockSize / 2;
        const std::size_t parts = (size + Half - 1) / Half;
        m_order.insert(m_order.begin() + rank + 1, parts - 1, 0);
        m_firsts.insert(m_firsts.begin() + rank + 1, parts - 1, Key{});
        for (std::size_t part = 1; part < parts; ++part) {
            const std::uint32_t made = makeBlock();
            Block& from = m_blocks[id];
            Block& to = m_blocks[made];
            const auto first = from.sorted.begin() + static_cast<std::ptrdiff_t>(part * Half);
            roomFor(to.sorted, Half);
            to.sorted.assign(
                first, first + static_cast<std::ptrdiff_t>(std::min(Half, size - part * Half)));
            for (const std::uint32_t slot : to.sorted) {
                m_filing[slot] = made;
            }
            roomFor(to.joined, Half / 2 + Joining + 1);
            to.shown = false;
            bound(to);
            m_order[rank + part] = made;
            m_firsts[rank + part] = key(to.sorted.front());
        }
        Block& from = m_blocks[id];
        from.sorted.resize(Half);
        from.shown = false;
        bound(from);
        renumber(rank);
        return rank + static_cast<std::uint32_t>(parts);
    }
    if (size >= BlockSize / 8 || m_order.size() == 1) {
        return rank + 1;
    }
    // Merged into the next block, or the one before for the last; what it held joins that one.
    const bool last = rank + 1 == m_order.size();
    const std::uint32_t into = m_order[last ? rank - 1 : rank + 1];
    roomFor(m_blocks[into].joined, m_blocks[into].joined.size() + m_blocks[id].sorted.size());
    for (const std::uint32_t slot : m_blocks[id].sorted) {
        m_blocks[into].joined.push_back(slot);
        m_filing[slot] = into | Joined;
    }
    Block& gone = m_blocks[id];
    Block& taker = m_blocks[into];
    widen(taker.low, taker.high, gone.low);
    widen(taker.low, taker.high, gone.high);
    taker.shown = false;
    gone.sorted.clear();
    if (!last) {
        m_firsts[rank + 1] = m_firsts[rank];
    }
    m_order.erase(m_order.begin() + rank);
    m_firsts.erase(m_firsts.begin() + rank);
    m_spare.push_back(id);
    renumber(rank == 0 ? 0 : rank - 1);
    // The block that took its sprites is visited next, to be sorted if it shows.
    return last ? rank - 1 : rank;
}

std::uint32_t SpriteBatch::makeBlock() const {
    if (!m_spare.empty()) {
        const std::uint32_t id = m_spare.back();
        m_spare.pop_back();
        m_blocks[id].shown = false;
        return id;
    }
    m_blocks.emplace_back();
    return static_cast<std::uint32_t>(m_blocks.size() - 1);
}

void SpriteBatch::renumber(std::uint32_t from) const {
    for (std::uint32_t rank = from; rank < m_order.size(); ++rank) {
        m_blocks[m_order[rank]].rank = rank;
    }
}

void SpriteBatch::bound(Block& block) const {
    block.low = Nowhere;
    block.high = NowhereHigh;
    for (const std::uint32_t slot : block.sorted) {
        widen(block.low, block.high, m_sprites[slot].position);
    }
}

bool SpriteBatch::shows(const Sprite& sprite, glm::vec2 point, float threshold) const {
    const Corners place = corners(sprite);
    const std::optional<glm::vec2> at =
        quad_coordinates(place.origin, place.across, place.up, point);
    if (!at) {
        return false;
    }
    // Where the point lies on the picture, from its lower left corner, 0 to 1 across and up.
    glm::vec2 on(sprite.mirrorHorizontally ? 1.0f - at->x : at->x,
                 sprite.mirrorVertically ? 1.0f - at->y : at->y);
    Atlas::Rect rect = sprite.rect;
    std::uint16_t number = sprite.page;
    if (sprite.animation != 0) {
        // The frame the draws show at the batch's clock, over its part of the box every frame
        // fits in.
        const Animation& played = m_animations[sprite.animation - 1];
        const Animation::Frame& frame =
            played.frames()[played.frameAt(this->played(sprite, m_time))];
        on = (on * extent(played) - frame.offset) / glm::vec2(frame.rect.width, frame.rect.height);
        if (!(on.x >= 0.0f && on.x < 1.0f && on.y >= 0.0f && on.y < 1.0f)) {
            return false;
        }
        rect = frame.rect;
        number = m_animationPages[sprite.animation - 1];
    }
    if (rect.width == 0 || rect.height == 0) {
        return false;
    }
    // Each page's alpha is read at the first pick that needs it; a page lies in the corner of
    // its layer, so that its texels are where the draws sample them.
    std::vector<std::uint8_t>& page = m_alpha[number];
    if (page.empty()) {
        page = read_alpha(m_pages[number]);
    }
    const std::size_t x = nearest_texel(rect.x, rect.width, on.x);
    const std::size_t y = nearest_texel(rect.y, rect.height, on.y);
    const auto width = static_cast<std::size_t>(m_pageSizes[number].x);
    const float alpha = static_cast<float>(page[y * width + x]) / 255.0f *
                        (static_cast<float>(tintBytes(sprite.tint)[3]) / 255.0f);
    return alpha > threshold;
}

template <typename Visit>
void SpriteBatch::visit(std::uint32_t id, glm::vec2 low, glm::vec2 high, Visit each) const {
    // Greater coordinates come first: the view's high edge has the lower key.
    const std::uint32_t top = isometric_key(high.y);
    const std::uint32_t bottom = isometric_key(low.y);
    const std::uint32_t right = isometric_key(high.x);
    const std::uint32_t left = isometric_key(low.x);
    // Its sorted part, once what left is dropped, is in order. A few newcomers are placed in
    // it by binary search; of many (units moving every frame), only those in the rectangle are
    // sorted and merged in on the way, so that a frame pays for what moved, not for the block.
    compact(id);
    const Block& block = m_blocks[id];
    if (!block.joined.empty() && block.joined.size() * FewNewcomers <= block.sorted.size()) {
        settle(id);
    }
    m_keys.clear();
    for (const std::uint32_t slot : block.joined) {
        const std::uint32_t y = isometric_key(m_sprites[slot].position.y);
        const std::uint32_t x = isometric_key(m_sprites[slot].position.x);
        if (y >= top && y <= bottom && x >= right && x <= left) {
            m_keys.push_back(key(slot));
        }
    }
    std::sort(m_keys.begin(), m_keys.end());
    auto newcomer = m_keys.cbegin();
    const auto pass = [&](std::uint32_t slot) {
        if (newcomer != m_keys.cend()) {
            const Key stays = key(slot);
            for (; newcomer != m_keys.cend() && *newcomer < stays; ++newcomer) {
                each(newcomer->slot);
            }
        }
        each(slot);
    };

    const auto at = [&](std::uint32_t rank) -> const Sprite& {
        return m_sprites[block.sorted[rank]];
    };
    const auto depth = [&](std::uint32_t rank) { return isometric_key(at(rank).depth); };
    const auto y = [&](std::uint32_t rank) { return isometric_key(at(rank).position.y); };
    const auto x = [&](std::uint32_t rank) { return isometric_key(at(rank).position.x); };
    const auto count = static_cast<std::uint32_t>(block.sorted.size());
    // Within one depth the order runs down y, and within one y down x: the visible ranks of a
    // depth are a band of rows, and those of a row one run.
    std::uint32_t rank = 0;
    while (rank < count) {
        const std::uint32_t level = depth(rank);
        const std::uint32_t deeper =
            gallop(rank, count, [&](std::uint32_t r) { return depth(r) == level; });
        std::uint32_t row = gallop(rank, deeper, [&](std::uint32_t r) { return y(r) < top; });
        const std::uint32_t band =
            gallop(row, deeper, [&](std::uint32_t r) { return y(r) <= bottom; });
        while (row < band) {
            const std::uint32_t line = y(row);
            const std::uint32_t next =
                gallop(row, band, [&](std::uint32_t r) { return y(r) == line; });
            const std::uint32_t first =
                gallop(row, next, [&](std::uint32_t r) { return x(r) < right; });
            const std::uint32_t last =
                gallop(first, next, [&](std::uint32_t r) { return x(r) <= left; });
            for (std::uint32_t r = first; r < last; ++r) {
                pass(block.sorted[r]);
            }
            row = next;
        }
        rank = deeper;
    }
    for (; newcomer != m_keys.cend(); ++newcomer) {
        each(newcomer->slot);
    }
}

void SpriteBatch::upload(bool again) const {
    const std::size_t count = m_next.size();
    if (count > m_capacity) {
        // Grown by half again, so that a batch that keeps growing reallocates rarely; the new
        // store holds nothing yet.
        m_capacity = std::max(count, m_capacity + m_capacity / 2);
        m_instances->buffer.reallocate(m_capacity * m_floats * 4);
        m_shown.clear();
        // So that the draws that follow allocate nothing as what shows grows and shrinks.
        m_kept.reserve(m_capacity);
        m_runs.reserve(std::min(m_capacity, MoveRoom));
        if (!Context::Current().hasQuads()) {
            // Without GL_QUADS, two triangles a sprite, split as a fan of its corners splits.
            std::vector<unsigned int> indices(m_capacity * 6);
            for (std::size_t i = 0; i < m_capacity; ++i) {
                const auto first = static_cast<unsigned int>(i * 4);
                const unsigned int corners[6] = {first,     first + 1, first + 2,
                                                 first + 0, first + 2, first + 3};
                std::copy(corners, corners + 6,
                          indices.begin() + static_cast<std::ptrdiff_t>(i * 6));
            }
            m_corners =
                std::make_unique<ElementBuffer>(m_instances->array, indices, EditMode::Static);
        }
    }
    // A rank goes up again unless an unedited sprite's data stands there already, or is moved
    // there below.
    m_kept.assign(count, false);
    if (again) {
        move();
    } else {
        for (std::size_t rank = 0; rank < std::min(count, m_shown.size()); ++rank) {
            m_kept[rank] = m_next[rank] == m_shown[rank] && !m_changed[m_next[rank]];
        }
    }
    const auto differs = [&](std::size_t rank) { return !m_kept[rank]; };
    std::size_t rank = 0;
    while (rank < count) {
        if (!differs(rank)) {
            ++rank;
            continue;
        }
        const std::size_t first = rank;
        std::size_t last = rank + 1;
        for (rank = last; rank < count && rank < last + UploadGap; ++rank) {
            if (differs(rank)) {
                last = rank + 1;
            }
        }
        for (std::size_t from = first; from < last; from += UploadChunk) {
            const std::size_t to = std::min(last, from + UploadChunk);
            // Grown once to the largest chunk, so that a batch of few sprites holds little.
            if (m_vertices.size() < (to - from) * m_floats * 4) {
                m_vertices.resize((to - from) * m_floats * 4);
            }
            for (std::size_t r = from; r < to; ++r) {
                vertices(m_sprites[m_next[r]], m_atlasSize, m_animations.empty(), m_floats,
                         &m_vertices[(r - from) * 4 * m_floats]);
            }
            m_instances->buffer.write(from * m_floats * 4, m_vertices.data(),
                                      (to - from) * m_floats * 4);
        }
        rank = last;
    }
    std::swap(m_shown, m_next);
    std::fill(m_changed.begin(), m_changed.end(), false);
}

void SpriteBatch::move() const {
    // In the same view, the unedited sprites stand in both lists, in one order: a sprite that
    // entered, left or moved in the middle shifts the ranks after it, whose data then moves on
    // the GPU rather than being made again from the sprites.
    m_runs.clear();
    std::size_t old = 0;
    for (std::size_t rank = 0; rank < m_next.size(); ++rank) {
        const std::uint32_t slot = m_next[rank];
        if (m_changed[slot]) {
            continue;
        }
        while (old < m_shown.size() && m_changed[m_shown[old]]) {
            ++old;
        }
        if (old == m_shown.size() || m_shown[old] != slot) {
            return; // not the lists this holds for: everything goes up
        }
        Run* const last = m_runs.empty() ? nullptr : &m_runs.back();
        if (last && last->from + last->count == old && last->to + last->count == rank) {
            ++last->count;
        } else {
            m_runs.push_back(
                {static_cast<std::uint32_t>(old), static_cast<std::uint32_t>(rank), 1});
        }
        ++old;
    }
    // A short run costs less made again than moved; the scratch store is bounded.
    std::size_t moved = 0;
    std::erase_if(m_runs, [&](const Run& run) {
        if (run.from == run.to) {
            return false;
        }
        if (run.count < MoveRun || moved + run.count > MoveRoom) {
            return true;
        }
        moved += run.count;
        return false;
    });
    const std::size_t bytes = m_floats * 4 * sizeof(float); // a sprite's four vertices
    if (moved > 0) {
        if (!m_scratch) {
            m_scratch = std::make_unique<Mesh>(vertexLayout(true, false), std::size_t{0},
                                               EditMode::Dynamic);
        }
        // Of the buffer's room, so that it grows only with the buffer.
        const std::size_t room = std::min(m_capacity, MoveRoom) * m_floats * 4;
        if (m_scratch->buffer.size() < room) {
            m_scratch->buffer.reallocate(room);
        }
        // Through the scratch store: the runs' old and new places may overlap.
        const GLuint buffer = m_instances->buffer.identifier();
        const GLuint scratch = m_scratch->buffer.identifier();
        for (const bool out : {true, false}) {
            glBindBuffer(GL_COPY_READ_BUFFER, out ? buffer : scratch);
            glBindBuffer(GL_COPY_WRITE_BUFFER, out ? scratch : buffer);
            std::size_t at = 0;
            for (const Run& run : m_runs) {
                if (run.from != run.to) {
                    const std::size_t place = (out ? run.from : run.to) * bytes;
                    glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER,
                                        static_cast<GLintptr>(out ? place : at * bytes),
                                        static_cast<GLintptr>(out ? at * bytes : place),
                                        static_cast<GLsizeiptr>(run.count * bytes));
                    at += run.count;
                }
            }
        }
    }
    for (const Run& run : m_runs) {
        for (std::uint32_t rank = run.to; rank < run.to + run.count; ++rank) {
            m_kept[rank] = true;
        }
    }
}

} // namespace kelo
