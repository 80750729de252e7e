/*
 * Turns a loaded map into sprite batches over one atlas and draws, picks from and adds to them.
 * The constructor goes in a fixed order: it counts and packs the tiles, builds the atlas, fills a
 * batch for each visible layer that is no group while growing the bounds, then lays repeated
 * pictures and the background over those bounds. Layers with parallax or repetition are drawn
 * through `Moving`, which shifts the camera and remembers the shift so that picking can undo it.
 * Filling a tile or object layer also leaves a `Standing`, from which `depth` later places the
 * user's sprites among what the map drew. Maps measure y down and the scene y up, so y changes
 * sign wherever one becomes the other.
 */
#include <kelo/map/TiledScene.hpp>

#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Layer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/platform/Context.hpp>
#include <kelo/scene/Camera.hpp>
#include <kelo/texture/TextureBuffer.hpp>
#include <kelo/texture/screenshot.hpp>

#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace kelo {

namespace {

using Map = TiledMap;
// Clears the flip bits of a gid, leaving the number that tilesets count from their `firstGid`.
constexpr std::uint32_t NoFlips = ~TiledMap::FlipMask;

// The rectangle of `rect` of `picture`, bottom row first, as the atlas takes pictures.
TextureBuffer cut(const TextureBuffer& picture, const TiledMap::Rect& rect) {
    TextureBuffer part = picture.cut(unsigned(rect.x), unsigned(rect.y), unsigned(rect.width),
                                     unsigned(rect.height));
    // Flipped only after the cut, since `rect` counts its rows from the top of the whole picture.
    part.flipVerticaly();
    return part;
}

// Cells are drawn by rows of the screen, each from the left, and orthogonal maps by their
// render order: this is a cell's row, then its place along it.
std::pair<double, double> drawingKey(const Map& map, int cx, int cy) {
    // Keys sort ascending, so an order that goes up negates the row: under RightUp, cell (3, 5)
    // has the key (-5, 3) and comes before (3, 4) with (-4, 3). Other orientations take the row
    // from the screen, as cells of one grid row need not lie at one height there.
    if (map.orientation() != Map::Orientation::Orthogonal) {
        const glm::dvec2 corner = map.cellCorner(cx, cy);
        return {corner.y, corner.x};
    }
    const Map::RenderOrder order = map.renderOrder();
    const bool up = order == Map::RenderOrder::RightUp || order == Map::RenderOrder::LeftUp;
    const bool left = order == Map::RenderOrder::LeftDown || order == Map::RenderOrder::LeftUp;
    return {up ? -cy : cy, left ? -cx : cx};
}

// Opacity scales the alpha alone, as the colours are not multiplied by it here: alpha 128 at
// opacity 0.5 gives about 0.25.
glm::vec4 tintOf(const Map::Layer& layer) {
    return {layer.tint.red / 255.0f, layer.tint.green / 255.0f, layer.tint.blue / 255.0f,
            layer.tint.alpha / 255.0f * layer.opacity};
}

// Where a tile object's position lies on its picture, as fractions of its size.
glm::dvec2 alignment(TiledMap::Alignment alignment, bool isometric) {
    using A = TiledMap::Alignment;
    // An unspecified alignment depends on the map's orientation, so it is settled before the
    // cases. The fractions run y down from the top left: Bottom on a 32 by 48 picture is the point
    // (16, 48).
    switch (alignment == A::Unspecified ? (isometric ? A::Bottom : A::BottomLeft) : alignment) {
    case A::TopLeft:
        return {0, 0};
    case A::Top:
        return {0.5, 0};
    case A::TopRight:
        return {1, 0};
    case A::Left:
        return {0, 0.5};
    case A::Center:
        return {0.5, 0.5};
    case A::Right:
        return {1, 0.5};
    case A::Bottom:
        return {0.5, 1};
    case A::BottomRight:
        return {1, 1};
    // BottomLeft comes here.
    default:
        return {0, 1};
    }
}

// The animation shown in the place of tile `gid` (flip bits ignored), or nothing.
const std::vector<Map::Tile::Frame>* animationOf(const Map& map, std::uint32_t gid) {
    // `gid` must belong to a tileset of the map and not be 0, as the result is dereferenced
    // unchecked. The pointer returned leads into the map, so it holds only as long as the map
    // does.
    const Map::Tileset& tileset = *map.tileset(gid);
    const Map::Tile* tile = tileset.find((gid & NoFlips) - tileset.firstGid);
    return tile != nullptr && !tile->animation.empty() ? &tile->animation : nullptr;
}

// The camera a moving layer is drawn through: the view's, with the world moved by `shift`.
class Moved final : public Camera {
public:
    // Both matrices are marked stale so that the overrides below are asked for them.
    Moved(const Camera& camera, glm::vec2 shift) : m_camera(camera), m_shift(shift) {
        mark(StaleView | StaleProjection);
    }

private:
    glm::mat4 computeView() const override {
        // Multiplied on the right, the translation acts on world points before the view does, so
        // `shift` is in world units whatever the camera's zoom or turn.
        return glm::translate(m_camera.view(), glm::vec3(m_shift, 0.0f));
    }
    glm::mat4 computeProjection() const override { return m_camera.projection(); }

    // Held by reference: the camera must outlive this one, which `Moving::draw` makes for a single
    // draw call.
    const Camera& m_camera;
    glm::vec2 m_shift;
};

// Spreads places over phases evenly and with no pattern a viewer could see.
std::uint32_t scatter(std::uint64_t place) {
    // The products wrap modulo 2^64, which unsigned arithmetic allows, and the shifts bring high
    // bits down to the 32 kept, so a cell's column, held in the upper half, counts as well as its
    // row. One place always gives one number, so phases repeat from one load to the next.
    place = (place ^ (place >> 30)) * 0xbf58476d1ce4e5b9ULL;
    place = (place ^ (place >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<std::uint32_t>(place ^ (place >> 31));
}

} // namespace

// The map is read here and its pictures copied into the atlas. What later calls need of it is kept
// in members.
TiledScene::TiledScene(const TiledMap& map, Phases phases) : m_phases(phases) {
    std::size_t shown = 0;
    for (const Map::Layer& layer : map.layers()) {
        if (layer.visible) {
            // Counts the cells that are not 0, as empty cells make no sprite.
            shown += layer.cells.size() -
                     std::size_t(std::count(layer.cells.begin(), layer.cells.end(), 0u));
            shown += std::size_t(std::count_if(
                layer.objects.begin(), layer.objects.end(),
                [](const Map::Object& object) { return object.gid != 0 && object.visible; }));
        }
    }
    // Refused before a picture is cut or a sprite made, so a huge map costs no more than the
    // count.
    if (shown > MaxTiles) {
        throw std::length_error("the map shows " + std::to_string(shown) +
                                " tiles, more than the " + std::to_string(MaxTiles) +
                                " a scene may hold");
    }
    for (const Map::Layer& layer : map.layers()) {
        if (!layer.visible) {
            continue;
        }
        for (const std::uint32_t gid : layer.cells) {
            if (gid != 0) {
                // Without its flip bits, a tile placed in several flips is packed once; the
                // sprites do the flipping.
                m_gids.push_back(gid & NoFlips);
            }
        }
        for (const Map::Object& object : layer.objects) {
            if (object.gid != 0 && object.visible) {
                m_gids.push_back(object.gid & NoFlips);
            }
        }
        // An animated tile's frames are packed with it.
        for (std::size_t i = 0, placed = m_gids.size(); i < placed; ++i) {
            // `placed` is fixed before the loop, so frames appended in this pass are not searched
            // in turn. The gid is read by index each time because `push_back` may move the
            // vector's storage.
            if (const auto* frames = animationOf(map, m_gids[i])) {
                const std::uint32_t first = map.tileset(m_gids[i])->firstGid;
                for (const Map::Tile::Frame& frame : *frames) {
                    // A frame names its tile within its own tileset, so `firstGid` makes it a gid:
                    // 100 and frame 7 give 107.
                    m_gids.push_back(first + frame.tileId);
                }
            }
        }
        // Done after each layer, so that the list holds at most one layer's repeats at a time. The
        // final order must stay as it is: `rect` searches it, and a gid's place in it gives its
        // place in the atlas.
        std::sort(m_gids.begin(), m_gids.end());
        m_gids.erase(std::unique(m_gids.begin(), m_gids.end()), m_gids.end());
    }
    std::vector<std::pair<std::string, TextureBuffer>> pictures;
    pictures.reserve(m_gids.size() + 1);
    const unsigned char white[] = {255, 255, 255, 255};
    // A single white pixel at index 0, which the background stretches and tints. It puts each tile
    // one place later in the atlas than in `m_gids`, which `rect` adds back.
    pictures.emplace_back("background", TextureBuffer(1, 1, white, GL_RGBA));
    for (const std::uint32_t gid : m_gids) {
        const Map::Tileset& tileset = *map.tileset(gid);
        const auto [picture, rect] = tileset.picture(gid - tileset.firstGid);
        pictures.emplace_back(std::to_string(gid), cut(*picture, rect));
    }
    // The image layers' pictures follow the tiles', by map layer.
    std::vector<std::size_t> images(map.layers().size(), 0);
    // A layer without a packed picture keeps index 0, which goes unused because `image` returns
    // early on an empty picture.
    for (std::size_t i = 0; i < map.layers().size(); ++i) {
        const Map::Layer& layer = map.layers()[i];
        if (layer.visible && !layer.image.empty()) {
            images[i] = pictures.size();
            pictures.emplace_back(
                "layer " + std::to_string(i),
                cut(layer.image, {0, 0, int(layer.image.width()), int(layer.image.height())}));
        }
    }
    // The batches made below refer to the atlas, and `rect` reads it, so it must exist before any
    // layer is filled.
    m_atlas = std::make_unique<Atlas>(pictures);

    // An inside-out box, which the first point included turns into a real one.
    m_low = glm::vec2(std::numeric_limits<float>::max());
    m_high = glm::vec2(std::numeric_limits<float>::lowest());
    if (const auto grid = map.gridBounds()) {
        // The grid's lower edge, largest in y down, becomes the low y: a grid from (0, 0) to (320,
        // 160) gives (0, -160) to (320, 0).
        m_low = {float(grid->first.x), -float(grid->second.y)};
        m_high = {float(grid->second.x), -float(grid->first.y)};
    }

    // Kept for `depth`, which must order the user's sprites by the same rules after construction,
    // without the map.
    m_orthogonal = map.orientation() == Map::Orientation::Orthogonal;
    m_up = map.renderOrder() == Map::RenderOrder::RightUp ||
           map.renderOrder() == Map::RenderOrder::LeftUp;
    m_left = map.renderOrder() == Map::RenderOrder::LeftDown ||
             map.renderOrder() == Map::RenderOrder::LeftUp;
    m_cell = {map.tileWidth(), map.tileHeight()};
    // These three tables are indexed by map layer, with empty slots for hidden layers and groups,
    // whereas `m_batches` and `m_groups` hold only what is drawn, in drawing order.
    m_byLayer.assign(map.layers().size(), nullptr);
    m_standing.assign(map.layers().size(), {});
    m_moving.resize(map.layers().size());
    for (std::size_t i = 0; i < map.layers().size(); ++i) {
        const Map::Layer& layer = map.layers()[i];
        if (!layer.visible || layer.kind == Map::Layer::Kind::Group) {
            continue;
        }
        auto batch = std::make_unique<SpriteBatch>(*m_atlas);
        m_standing[i].offset = {layer.offsetX, layer.offsetY};
        std::optional<Moving::Copies> copies;
        if (layer.kind == Map::Layer::Kind::Tiles) {
            tiles(map, layer, *batch, m_standing[i]);
        } else if (layer.kind == Map::Layer::Kind::Objects) {
            objects(map, layer, *batch, m_standing[i]);
        } else {
            copies = image(layer, images[i], *batch);
        }
        const glm::dvec2 factor(layer.parallaxX, layer.parallaxY);
        // A repeated picture needs a `Moving` even at factor 1, because its copies are laid as the
        // view demands.
        if (factor != glm::dvec2(1.0) || copies) {
            m_moving[i] = std::make_unique<Moving>(*batch, factor, map.parallaxOrigin(), copies);
            m_groups.push_back(m_moving[i].get());
        } else {
            m_groups.push_back(batch.get());
        }
        m_byLayer[i] = batch.get();
        // Moving the pointer leaves the batch where it is, so the raw pointers taken above stay
        // valid. `m_batches` is the owner and must live as long as they are used.
        m_batches.push_back(std::move(batch));
    }
    if (m_low.x > m_high.x || m_low.y > m_high.y) { // nothing at all to show
        m_low = m_high = glm::vec2(0.0f);
    }
    // Rounded outwards, so that the size `draw` takes is whole pixels and no edge is cut: -0.5
    // becomes -1 and 99.2 becomes 100.
    m_low = glm::floor(m_low);
    m_high = glm::ceil(m_high);
    // Repeated pictures cover the whole picture, which is all a still draw shows.
    for (std::size_t i = 0; i < m_moving.size(); ++i) {
        // Only now are the bounds final, as any layer in the loop above may have widened them.
        // `cover` wants y down, so the two y bounds swap places as they change sign.
        if (m_moving[i] && !m_moving[i]->cover({m_low.x, -m_high.y}, {m_high.x, -m_low.y})) {
            throw std::length_error("image layer " + std::to_string(i) +
                                    " repeats its picture more than the " +
                                    std::to_string(MaxTiles) + " times a scene may hold");
        }
    }

    if (const auto background = map.background()) {
        auto batch = std::make_unique<SpriteBatch>(*m_atlas);
        Sprite sprite;
        sprite.position = m_low;
        sprite.size = m_high - m_low;
        sprite.rect = m_atlas->rect(0);
        sprite.tint = {background->red / 255.0f, background->green / 255.0f,
                       background->blue / 255.0f, background->alpha / 255.0f};
        batch->add(sprite);
        // Put first in both lists, it is drawn under every layer. It has no slot in `m_byLayer`,
        // so it can be neither picked nor given sprites.
        m_groups.insert(m_groups.begin(), batch.get());
        m_batches.insert(m_batches.begin(), std::move(batch));
    }
}

TiledScene::Moving::Moving(SpriteBatch& batch, glm::dvec2 factor, glm::dvec2 origin,
                           std::optional<Copies> copies)
    : m_batch(&batch), m_factor(factor), m_origin(origin), m_copies(std::move(copies)) {}

// Although const, a draw may lay further copies in the batch and records the shift it used, which
// `TiledScene::shift` reports to `pick`.
void TiledScene::Moving::draw(
    const Window& window, const Camera& camera,
    const std::vector<std::reference_wrapper<const Texture>>& textures) const {
    // The view's rectangle in map pixels, y down.
    const glm::mat4 toWorld = glm::inverse(camera.projection() * camera.view());
    // The view's four corners are taken back to the world, and the box around them also serves a
    // turned camera, whose view is no upright rectangle.
    glm::dvec2 low(std::numeric_limits<double>::max());
    glm::dvec2 high(std::numeric_limits<double>::lowest());
    for (const glm::vec2 corner :
         {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(-1, 1), glm::vec2(1, 1)}) {
        const glm::vec4 world = toWorld * glm::vec4(corner, 0.0f, 1.0f);
        const glm::dvec2 pixel(world.x / world.w, -world.y / world.w);
        low = glm::min(low, pixel);
        high = glm::max(high, pixel);
    }
    // At factor 1 the shift is zero, and at factor 0 the layer follows the view's centre. At 0.5,
    // with the origin at 0 and the view centred on (400, 300), it is (200, 150), so the layer
    // seems to pass at half speed.
    glm::dvec2 shift = (1.0 - m_factor) * ((low + high) / 2.0 - m_origin);
    if (m_copies) {
        // Whole copies more, so that the first copy laid starts at the view's edge or just
        // before it, and those laid reach over the view whatever way it went.
        const Copies& c = *m_copies;
        for (int axis = 0; axis < 2; ++axis) {
            if (c.along[axis]) {
                // Where the first copy laid would appear. With copies 100 wide, a start at 0 and a
                // view from 250, floor(2.5) adds two copies to the shift and the start becomes
                // 200; a view from -30 gives -1 and a start at -100.
                const double start = c.corner[axis] + shift[axis] + c.first[axis] * c.size[axis];
                shift[axis] += std::floor((low[axis] - start) / c.size[axis]) * c.size[axis];
            }
        }
        // Seen from the shifted layer, the view begins within the first copy laid, rounding aside.
        // Moving the view therefore does not pile up copies; a larger view adds some. A refusal is
        // ignored here, and the copies already laid are drawn.
        cover(low - shift, high - shift);
    }
    m_shift = glm::vec2(float(shift.x), -float(shift.y));
    m_batch->draw(window, Moved(camera, m_shift), textures);
}

// Lays the copies missing between `low` and `high`, given in the layer's own map pixels, y down.
// Those laid always fill the whole rectangle from `first` over `count`, which is what lets a later
// call tell them by index alone. On false, nothing was added.
bool TiledScene::Moving::cover(glm::dvec2 low, glm::dvec2 high) const {
    if (!m_copies) {
        return true;
    }
    Copies& c = *m_copies;
    // An axis without repetition keeps this range, the one copy numbered 0.
    glm::ivec2 first(0);
    glm::ivec2 end(1);
    for (int axis = 0; axis < 2; ++axis) {
        if (c.along[axis]) {
            // Views far out stay on the int range.
            const auto copy = [&](double at) {
                return std::clamp((at - c.corner[axis]) / c.size[axis], -1e9, 1e9);
            };
            first[axis] = int(std::floor(copy(low[axis])));
            // At least one copy, even for an empty range. With a corner at 0 and copies 64 wide, a
            // range from -10 to 200 gives first -1 and end 4, so copies -1 to 3.
            end[axis] = std::max(int(std::ceil(copy(high[axis]))), first[axis] + 1);
        }
    }
    const glm::ivec2 laid = c.first + c.count;
    // Before the first copies are laid, `c.first` is only a starting value and must not stretch
    // the range to copy 0. Afterwards the range grows to hold the old one, keeping it a full
    // rectangle.
    if (c.count.x * c.count.y > 0) {
        first = glm::min(first, c.first);
        end = glm::max(end, laid);
    }
    // A picture of a few pixels over a view far out would be millions of copies: they stop
    // short of the view there.
    if (double(end.x - first.x) * double(end.y - first.y) > double(MaxTiles)) {
        // The product above is taken in doubles because two ranges near 2e9 would overflow an int.
        return false;
    }
    for (int j = first.y; j < end.y; ++j) {
        for (int i = first.x; i < end.x; ++i) {
            if (i >= c.first.x && i < laid.x && j >= c.first.y && j < laid.y) {
                continue; // laid already
            }
            Sprite sprite = c.sprite;
            // A sprite's position is its lower left corner, hence `j + 1`: copy 0 of a picture 64
            // high, with its corner at 0, is placed at y -64.
            sprite.position = glm::vec2(float(c.corner.x + i * c.size.x),
                                        -float(c.corner.y + (j + 1) * c.size.y));
            m_batch->add(sprite);
        }
    }
    // Updated only after the loop, which compares with the old rectangle to skip what is laid.
    c.first = first;
    c.count = end - first;
    return true;
}

// The shift in world units, zero for a layer that does not move. An index past the map's layers
// throws std::out_of_range.
glm::vec2 TiledScene::shift(std::size_t index) const {
    return m_moving.at(index) ? m_moving[index]->shift() : glm::vec2(0.0f);
}

void TiledScene::setTime(double milliseconds) const {
    for (const auto& batch : m_batches) {
        batch->setTime(milliseconds);
    }
}

void TiledScene::push(GraphicEngine& engine, std::size_t key) const {
    // A group's place in the list is its order under `key`, not its map layer's index: hidden
    // layers and groups are left out, and a background moves the rest up by one.
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        engine.push(key, i, *m_groups[i]);
    }
}

std::optional<TiledScene::Picked> TiledScene::pick(glm::vec2 point, float threshold) const {
    // From the last layer down, so the one drawn on top wins; the test before the decrement ends
    // the loop without an unsigned index going below 0.
    for (std::size_t layer = m_byLayer.size(); layer-- > 0;) {
        if (m_byLayer[layer] == nullptr) {
            continue;
        }
        // The batch knows nothing of the shift its layer is drawn with, so the point is moved back
        // by it.
        if (const std::optional<SpriteId> sprite =
                m_byLayer[layer]->pick(point - shift(layer), threshold)) {
            return Picked{layer, *sprite};
        }
    }
    return std::nullopt;
}

// Draws the whole map at one pixel per map pixel. It takes the batches themselves rather than
// `m_groups`, so parallax does not apply and repeated pictures show the copies laid so far. A
// current `Context` is needed.
TextureBuffer TiledScene::draw(const Window& window) const {
    const glm::ivec2 size(m_high - m_low);
    const int largest = Context::Current().largestTexture();
    if (size.x > largest || size.y > largest) {
        throw std::length_error("the map's picture of " + std::to_string(size.x) + " × " +
                                std::to_string(size.y) + " pixels is larger than the " +
                                std::to_string(largest) + " a framebuffer may be");
    }
    if (size.x == 0 || size.y == 0) {
        return {};
    }
    Renderer renderer(float(size.x), float(size.y));
    // The view starts at the bounds' lower left corner, which is seldom the world's origin.
    renderer.view().setPosition(m_low);
    Layer layer(renderer);
    for (std::size_t i = 0; i < m_batches.size(); ++i) {
        layer.push(i, *m_batches[i]);
    }
    layer.draw(window, {});
    // `read_pixels` is not told which layer to read, so it must directly follow the draw.
    const TextureBuffer drawn = read_pixels(size.x, size.y, GL_RGBA);
    // The layer holds colours multiplied by their alpha; a picture file holds them as they are.
    std::vector<unsigned char> picture(
        drawn.data_ptr(), drawn.data_ptr() + std::size_t(size.x) * std::size_t(size.y) * 4);
    for (std::size_t i = 0; i < picture.size(); i += 4) {
        const unsigned alpha = picture[i + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            // Adding half of alpha rounds to the nearest: 64 at alpha 128 gives (16320 + 64) / 128
            // = 128. The cap holds colours that rounding left above their alpha, and alpha 0 is
            // kept out of the division.
            picture[i + c] = alpha == 0 ? 0
                                        : static_cast<unsigned char>(std::min(
                                              255u, (picture[i + c] * 255u + alpha / 2) / alpha));
        }
    }
    return {unsigned(size.x), unsigned(size.y), picture.data(), GL_RGBA};
}

std::uint16_t TiledScene::addPage(std::size_t layer, const Atlas& atlas) {
    return user(layer).addPage(atlas);
}

std::uint32_t TiledScene::addAnimation(std::size_t layer, const Animation& animation,
                                       std::uint16_t page) {
    return user(layer).addAnimation(animation, page);
}

// Any depth the caller set is replaced by the one its position gives among the layer's tiles or
// objects.
SpriteId TiledScene::add(std::size_t layer, Sprite sprite) {
    SpriteBatch& batch = user(layer);
    sprite.depth = depth(layer, sprite.position);
    return batch.add(sprite);
}

void TiledScene::set(std::size_t layer, SpriteId id, Sprite sprite) {
    // `user` must come before `depth`, which indexes `m_standing` without a check.
    SpriteBatch& batch = user(layer);
    // Worked out afresh, so a sprite that moved passes before or behind the tiles around it.
    sprite.depth = depth(layer, sprite.position);
    batch.set(id, sprite);
}

void TiledScene::remove(std::size_t layer, SpriteId id) {
    user(layer).remove(id);
}

// The one check on layer indices for the calls above: it refuses those past the end, and hidden
// layers and groups, which have no batch.
SpriteBatch& TiledScene::user(std::size_t layer) const {
    if (layer >= m_byLayer.size() || m_byLayer[layer] == nullptr) {
        throw std::out_of_range("no batch for layer " + std::to_string(layer) + " of the map");
    }
    return *m_byLayer[layer];
}

// Must mirror the depths that `tiles` and `objects` give, where what is drawn later has the lower
// depth.
float TiledScene::depth(std::size_t layer, glm::vec2 position) const {
    const Standing& standing = m_standing[layer];
    // The top left corner of the cell a tile drawn from `position` would fill, in map pixels.
    const double x = double(position.x) - standing.offset.x;
    // Undoes the way `tiles` places a tile. With cells 32 high and no offset, a tile of row 2 has
    // its bottom at 96 and its position at y -96; here 96 - 32 gives 64 again, which is row 2.
    const double y = -double(position.y) - m_cell.y - standing.offset.y;
    const auto below = [](const std::pair<double, double>& a, const std::pair<double, double>& b) {
        return a.first < b.first;
    };
    switch (standing.rule) {
    case Standing::Rule::Level:
        // Tiles of such a layer all have depth 0 too, and the batch orders them by rows along with
        // the user's sprites.
        return 0.0f;
    case Standing::Rule::Rows:
        // Orthogonal rows are counted in cells and others in pixels, as `drawingKey` has them. A
        // sprite between two rows gets a fraction and so falls between their depths.
        return -float(m_orthogonal ? (m_up ? -y : y) / m_cell.y : y);
    case Standing::Rule::Ranks: {
        // The key `drawingKey` would give, from pixels instead of a cell.
        const std::pair<double, double> key =
            m_orthogonal ? std::pair((m_up ? -y : y) / m_cell.y, (m_left ? -x : x) / m_cell.x)
                         : std::pair(y, x);
        // Tiles have depth minus their rank, so the half falls between two of them: rank 3 gives
        // -2.5, after the tile at -2 and before the one at -3. A key equal to a cell's finds that
        // cell's own rank, so the sprite comes just before its tile.
        const auto rank = std::lower_bound(standing.keys.begin(), standing.keys.end(), key);
        // Between the tile ranked before it and the one it comes before.
        return 0.5f - float(rank - standing.keys.begin());
    }
    default: {
        // After every object standing higher up, or as high.
        const auto rank = std::upper_bound(standing.keys.begin(), standing.keys.end(),
                                           std::pair(-double(position.y), 0.0), below);
        // For objects at heights 10, 20, 20 and 30, with depths 0 to -3, a sprite standing at 20
        // finds place 3 and gets -2.5, after both at 20.
        return 0.5f - float(rank - standing.keys.begin());
    }
    }
}

// The gid must be one the constructor packed: the search does not check that it found it. With
// gids 5 and 9 packed, 9 is at place 1 and so is picture 2 of the atlas, after the white pixel.
const Atlas::Rect& TiledScene::rect(std::uint32_t gid) const {
    const auto found = std::lower_bound(m_gids.begin(), m_gids.end(), gid & NoFlips);
    return m_atlas->rect(std::size_t(found - m_gids.begin()) + 1);
}

// Grows the bounds by the sprite as drawn, so its place, size, origin and rotation must be set
// before. Mirroring does not change the box.
void TiledScene::include(const Sprite& sprite) {
    const float turn = glm::radians(sprite.rotation);
    const glm::mat2 rotation(std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn));
    for (const glm::vec2 corner :
         {glm::vec2(0, 0), glm::vec2(1, 0), glm::vec2(0, 1), glm::vec2(1, 1)}) {
        // Corners turn counter-clockwise about the origin, which is measured from the position. A
        // 20 by 10 sprite at (0, 0), turned 90° about (10, 5), covers x 5 to 15 and y -5 to 15.
        const glm::vec2 point =
            sprite.position + sprite.origin + rotation * (corner * sprite.size - sprite.origin);
        m_low = glm::min(m_low, point);
        m_high = glm::max(m_high, point);
    }
}

// `numbers` holds the animations already added to this very `batch`, by gid without flips, so
// tiles alike share one. It must not be used with another batch, whose numbers are its own. A tile
// without animation leaves the sprite as it was.
void TiledScene::animate(const TiledMap& map, std::uint32_t gid, std::uint64_t place,
                         Sprite& sprite, SpriteBatch& batch,
                         std::map<std::uint32_t, std::uint32_t>& numbers) const {
    const auto* frames = animationOf(map, gid);
    if (frames == nullptr) {
        return;
    }
    auto [found, made] = numbers.try_emplace(gid & NoFlips, 0);
    if (made) {
        const std::uint32_t first = map.tileset(gid)->firstGid;
        std::vector<Animation::Frame> steps;
        for (const Map::Tile::Frame& frame : *frames) {
            // The frames' pictures are in the atlas because the constructor packed them along with
            // the tile.
            steps.push_back({.rect = rect(first + frame.tileId),
                             .duration = frame.duration,
                             .offset = glm::vec2(0.0f)});
        }
        found->second = batch.addAnimation(Animation(std::move(steps)));
    }
    sprite.animation = found->second;
    if (m_phases == Phases::PerTile) {
        // Relies on a period of at least one whole millisecond, as it divides below.
        const auto period = static_cast<std::uint32_t>(batch.animation(sprite.animation).period());
        // Started before time 0 by less than a period: a scattered 1234567 with a period of 800
        // gives -167, so the tile is 167 ms into its animation at time 0.
        sprite.start = -static_cast<float>(scatter(place) % period);
    }
}

// Adds a picture shown once to the batch itself and returns nothing. For a repeated one it adds no
// sprite, only returning the pattern that `cover` lays copies from once the bounds are known.
std::optional<TiledScene::Moving::Copies>
TiledScene::image(const TiledMap::Layer& layer, std::size_t picture, SpriteBatch& batch) {
    if (layer.image.empty()) {
        return std::nullopt;
    }
    const glm::dvec2 corner(layer.offsetX, layer.offsetY);
    const glm::dvec2 size(layer.image.width(), layer.image.height());
    Sprite sprite;
    sprite.position = glm::vec2(float(corner.x), -float(corner.y + size.y));
    sprite.size = glm::vec2(size);
    sprite.rect = m_atlas->rect(picture);
    sprite.tint = tintOf(layer);
    if (!layer.repeatX && !layer.repeatY) {
        include(sprite);
        batch.add(sprite);
        return std::nullopt;
    }
    // Repeated along an axis, it reaches as far as the rest of the picture there.
    if (!layer.repeatX) {
        m_low.x = std::min(m_low.x, sprite.position.x);
        m_high.x = std::max(m_high.x, sprite.position.x + sprite.size.x);
    }
    if (!layer.repeatY) {
        m_low.y = std::min(m_low.y, sprite.position.y);
        m_high.y = std::max(m_high.y, sprite.position.y + sprite.size.y);
    }
    // A count of zero tells `cover` that no copy is laid yet, not even the one at the corner.
    return Moving::Copies{.sprite = sprite,
                          .corner = corner,
                          .size = size,
                          .along = glm::bvec2(layer.repeatX, layer.repeatY),
                          .first = glm::ivec2(0),
                          .count = glm::ivec2(0)};
}

// Goes over the cells twice: first to find how simply the layer can be ordered, as tiles' sizes
// and offsets decide that, then to add the sprites with depths by that rule. The rule and keys
// left in `drawn` must match those depths.
void TiledScene::tiles(const TiledMap& map, const TiledMap::Layer& layer, SpriteBatch& batch,
                       Standing& drawn) {
    const glm::vec4 tint = tintOf(layer);
    const double tw = map.tileWidth();
    const double th = map.tileHeight();
    // The drawn size of a tile, before a diagonal flip swaps it.
    const auto drawnSize = [&](const Map::Tileset& tileset, std::uint32_t gid) {
        const Map::Rect rect = tileset.picture((gid & NoFlips) - tileset.firstGid).second;
        const glm::dvec2 own(rect.width, rect.height);
        if (!tileset.gridSize) {
            return own;
        }
        // The smaller ratio keeps the whole tile inside the cell: 32 by 64 in a cell of 16 by 16
        // is scaled by 0.25 to 8 by 16.
        return tileset.aspectFit ? own * std::min(tw / own.x, th / own.y) : glm::dvec2(tw, th);
    };
    // How far a tile lies from its cell's bottom left corner, y down: its tileset's offset, and
    // a fitted tile's room on either side, which centres it.
    const auto moved = [&](const Map::Tileset& tileset, glm::dvec2 size) {
        // That 8 by 16 tile has room (4, 0), so it moves 4 pixels right. Room in height lifts a
        // tile off the cell's bottom line, hence the minus below.
        const glm::dvec2 room = tileset.gridSize && tileset.aspectFit
                                    ? (glm::dvec2(tw, th) - size) / 2.0
                                    : glm::dvec2(0.0);
        return glm::dvec2(tileset.offsetX + room.x, tileset.offsetY - room.y);
    };

    // Within a row of the drawing order, neighbours overlap only when some tile reaches wider
    // than a cell: then every tile gets a rank of its own. Else each row may be one depth; and
    // where rows go down the screen and every tile stands on its row's line, one depth holds the
    // whole layer, which the batch then orders and culls by rows itself.
    // A hexagonal map's diagonal and 120° bits turn a tile about its centre instead.
    const bool hexagonal = map.orientation() == Map::Orientation::Hexagonal;
    const std::uint32_t transposed = hexagonal ? 0u : Map::FlippedDiagonally;
    // The reach of all the layer's tiles, measured from their cells' left edges.
    double left = std::numeric_limits<double>::max();
    double right = std::numeric_limits<double>::lowest();
    bool level = map.orientation() != Map::Orientation::Orthogonal ||
                 map.renderOrder() == Map::RenderOrder::RightDown ||
                 map.renderOrder() == Map::RenderOrder::LeftDown;
    std::optional<double> standing;
    const Map::Tileset* last = nullptr;
    std::uint32_t lastGid = 0;
    for (const std::uint32_t gid : layer.cells) {
        // Runs of one tile are measured once. The flip bits take part in the comparison, since a
        // diagonal flip changes the width.
        if (gid == 0 || gid == lastGid) {
            continue;
        }
        lastGid = gid;
        last = map.tileset(gid);
        const glm::dvec2 size = drawnSize(*last, gid);
        const glm::dvec2 shift = moved(*last, size);
        const double width = (gid & transposed) ? size.y : size.x;
        left = std::min(left, shift.x);
        right = std::max(right, shift.x + width);
        if ((gid & transposed) && size.x != size.y) {
            level = false; // turned about its centre, its position leaves the line
        }
        // Before the first tile there is nothing to compare with, and `value_or` makes it equal to
        // itself.
        if (standing.value_or(shift.y) != shift.y) {
            level = false;
        }
        standing = shift.y;
    }
    // An odd tile width counts as one less on these maps: 33 gives 32.
    const double step = map.orientation() == Map::Orientation::Staggered ||
                                map.orientation() == Map::Orientation::Hexagonal
                            ? double(map.tileWidth() & ~1)
                            : tw;
    // Tiles are taken together because one moved right may reach a neighbour that is not: 32 wide
    // ones at offsets 0 and 4 span 36, too wide for cells of 32. An empty layer spans less than
    // nothing and goes by rows.
    const bool byRows = right - left <= step;

    std::vector<std::size_t> ranks;
    if (!byRows) {
        std::vector<std::uint32_t> order;
        for (std::uint32_t i = 0; i < layer.cells.size(); ++i) {
            if (layer.cells[i] != 0) {
                order.push_back(i);
            }
        }
        const auto key = [&](std::uint32_t i) {
            const auto width = std::uint32_t(layer.width);
            return drawingKey(map, layer.x + int(i % width), layer.y + int(i / width));
        };
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
        ranks.assign(layer.cells.size(), 0);
        for (std::size_t rank = 0; rank < order.size(); ++rank) {
            // `ranks` gives a cell's rank, while `keys` lists the keys in rank order, sorted as
            // the searches in `depth` need them.
            ranks[order[rank]] = rank;
            drawn.keys.push_back(key(order[rank]));
        }
    }
    drawn.rule = !byRows ? Standing::Rule::Ranks
                 : level ? Standing::Rule::Level
                         : Standing::Rule::Rows;

    // Reset so that the first tile met looks up its tileset, rather than using the one the first
    // pass ended on.
    lastGid = 0;
    std::map<std::uint32_t, std::uint32_t> animations;
    for (std::size_t i = 0; i < layer.cells.size(); ++i) {
        const std::uint32_t gid = layer.cells[i];
        if (gid == 0) {
            continue;
        }
        if ((gid & NoFlips) != (lastGid & NoFlips)) {
            last = map.tileset(gid);
        }
        lastGid = gid;
        const int cx = layer.x + int(i % std::size_t(layer.width));
        const int cy = layer.y + int(i / std::size_t(layer.width));
        const glm::dvec2 size = drawnSize(*last, gid);
        const glm::dvec2 corner = map.cellCorner(cx, cy) + moved(*last, size);
        // The lower left corner of the drawn tile, in map pixels.
        const double x = corner.x + layer.offsetX;
        // Tiles stand on their cell's bottom edge and reach up from it. In row 1 of cells 32 high,
        // y is 64, and a tile 48 high covers y -64 to -16 in the world.
        const double y = corner.y + th + layer.offsetY;

        Sprite sprite;
        sprite.depth = level && byRows ? 0.0f
                       : byRows        ? -float(drawingKey(map, cx, cy).first)
                                       : -float(ranks[i]);
        sprite.size = glm::vec2(size);
        sprite.rect = rect(gid);
        // The row goes through 32 unsigned bits first, or a negative one would spread its sign
        // over the column's half.
        animate(map, gid, (std::uint64_t(std::uint32_t(cx)) << 32) | std::uint32_t(cy), sprite,
                batch, animations);
        sprite.tint = tint;
        const bool horizontal = (gid & Map::FlippedHorizontally) != 0;
        const bool vertical = (gid & Map::FlippedVertically) != 0;
        if (hexagonal) {
            // Mirrored, then turned clockwise a sixth for the diagonal bit and a third for the
            // 120° bit, as the editor turns a hexagon onto its neighbouring sides.
            const int sixths =
                ((gid & Map::FlippedDiagonally) ? 1 : 0) + ((gid & Map::RotatedHexagonal) ? 2 : 0);
            sprite.position = glm::vec2(float(x), float(-y));
            sprite.origin = glm::vec2(size / 2.0);
            // Negative because sprites turn counter-clockwise: both bits together make three
            // sixths, -180°.
            sprite.rotation = -60.0f * float(sixths);
            sprite.mirrorHorizontally = horizontal;
            sprite.mirrorVertically = vertical;
        } else if (gid & Map::FlippedDiagonally) {
            // The picture mirrored left to right and turned a quarter counter-clockwise about
            // its centre is its transpose, whose box is the size swapped, on the same corner;
            // the flips that follow act on the turned picture.
            const glm::dvec2 centre(x + size.y / 2, -y + size.x / 2);
            // The box stands on its corner only once turned. A tile of 16 by 32 with its corner at
            // (0, -32) has its centre at (16, -24) and its position at (8, -40), and after the
            // turn covers x 0 to 32 and y -32 to -16.
            sprite.position = glm::vec2(centre - size / 2.0);
            sprite.origin = glm::vec2(size / 2.0);
            sprite.rotation = 90.0f;
            // Mirroring comes before the turn, so flips of the turned picture trade axes: a
            // vertical flip becomes a left to right mirroring, which cancels the one the transpose
            // needs, and a horizontal flip becomes a vertical one.
            sprite.mirrorHorizontally = !vertical;
            sprite.mirrorVertically = horizontal;
        } else {
            sprite.position = glm::vec2(float(x), float(-y));
            sprite.mirrorHorizontally = horizontal;
            sprite.mirrorVertically = vertical;
        }
        // After the branches, because the bounds depend on the origin and rotation they set.
        include(sprite);
        batch.add(sprite);
    }
}

// Adds the layer's visible tile objects in their drawing order, each one depth below the last, and
// leaves their heights for `depth`.
void TiledScene::objects(const TiledMap& map, const TiledMap::Layer& layer, SpriteBatch& batch,
                         Standing& standing) {
    const glm::vec4 tint = tintOf(layer);
    const bool isometric = map.orientation() == Map::Orientation::Isometric;
    const double tw = map.tileWidth();
    const double th = map.tileHeight();
    // An object's position on the screen: isometric maps give it in the grid's own pixels.
    const auto screen = [&](const Map::Object& object) {
        if (!isometric) {
            return glm::dvec2(object.x, object.y);
        }
        // Both axes are divided by the tile height. With tiles of 64 by 32 and a map 10 high, an
        // object at (64, 32) is at grid (2, 1) and lands on the screen at (352, 48).
        const double gx = object.x / th;
        const double gy = object.y / th;
        return glm::dvec2((gx - gy) * tw / 2 + map.height() * tw / 2, (gx + gy) * th / 2);
    };
    std::vector<std::size_t> order(layer.objects.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (!layer.indexOrder) {
        // Stable, so that objects at one height keep the list's order.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return screen(layer.objects[a]).y < screen(layer.objects[b]).y;
        });
    }
    standing.rule = Standing::Rule::Objects;
    float depth = 0.0f;
    std::map<std::uint32_t, std::uint32_t> animations;
    for (const std::size_t index : order) {
        const Map::Object& object = layer.objects[index];
        // Skipped before a key or a depth is taken, so the key at place k is always that of the
        // object at depth -k, which `depth` counts on.
        if (object.gid == 0 || !object.visible) {
            continue;
        }
        const Map::Tileset& tileset = *map.tileset(object.gid);
        const Map::Rect picture = tileset.picture((object.gid & NoFlips) - tileset.firstGid).second;
        // An object without a positive size takes that of its tile's picture, each side on its
        // own.
        const glm::dvec2 size(object.width > 0 ? object.width : picture.width,
                              object.height > 0 ? object.height : picture.height);
        // The tileset's offset grows with the object: a picture 16 wide drawn 32 wide turns an
        // offset of 4 into 8.
        const glm::dvec2 scale = size / glm::dvec2(picture.width, picture.height);
        const glm::dvec2 anchor = screen(object) + glm::dvec2(layer.offsetX, layer.offsetY);
        // The top left corner before the turn, which is about the anchor.
        const glm::dvec2 corner = anchor - alignment(tileset.objectAlignment, isometric) * size +
                                  glm::dvec2(tileset.offsetX, tileset.offsetY) * scale;

        // Drawn in the list's order, a layer has the user's sprites after every object.
        standing.keys.emplace_back(
            layer.indexOrder ? std::numeric_limits<double>::lowest() : anchor.y, 0.0);
        Sprite sprite;
        sprite.depth = depth;
        depth -= 1.0f;
        sprite.position = glm::vec2(float(corner.x), float(-(corner.y + size.y)));
        sprite.size = glm::vec2(size);
        // The anchor as seen from the sprite's lower left corner, y up. Aligned at the bottom and
        // without an offset, a 32 by 48 object turns about (16, 0).
        sprite.origin = glm::vec2(float(anchor.x - corner.x), float(corner.y + size.y - anchor.y));
        // Map objects turn clockwise and sprites counter-clockwise.
        sprite.rotation = -float(object.rotation);
        sprite.rect = rect(object.gid);
        // The object's id takes the place a cell has for tiles, so objects at one spot can still
        // differ in phase.
        animate(map, object.gid, object.id, sprite, batch, animations);
        sprite.tint = tint;
        sprite.mirrorHorizontally = (object.gid & Map::FlippedHorizontally) != 0;
        sprite.mirrorVertically = (object.gid & Map::FlippedVertically) != 0;
        include(sprite);
        batch.add(sprite);
    }
}

} // namespace kelo
