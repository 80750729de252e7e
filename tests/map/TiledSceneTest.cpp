#include <kelo/map/TiledScene.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/GraphicEngine.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/map/TiledMap.hpp>
#include <kelo/texture/Atlas.hpp>
#include <kelo/texture/TextureBuffer.hpp>

#include "support/CaseName.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <gtest/gtest.h>

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;
using Map = TiledMap;

const fs::path Maps = fs::path(KELO_SOURCE_DIR) / "assets" / "maps";

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A premultiplied picture of the map in map pixels, its top left corner at `corner`.
struct Canvas {
    int width = 0, height = 0;
    glm::dvec2 corner{0.0};
    std::vector<glm::dvec4> pixels;

    // Lays a texel over pixel (x, y) as the editor paints: source over, 8 bits kept per pass.
    void blend(int x, int y, glm::dvec4 colour) {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return;
        }
        glm::dvec4& to = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
        const glm::dvec4 over(glm::dvec3(colour) * colour.a, colour.a);
        to = glm::round((over + to * (1.0 - colour.a)) * 255.0) / 255.0;
    }
};

// One tile picture laid into a box: the box's top left corner, its size, and the turn in degrees
// clockwise about `anchor`, all in map pixels, y down.
struct Placement {
    const TextureBuffer* picture;
    Map::Rect rect;
    glm::dvec2 corner, size;
    double rotation = 0;
    glm::dvec2 anchor{0.0};
    bool horizontal = false, vertical = false, diagonal = false;
    glm::dvec4 tint{1.0};
};

// Samples the nearest texel at each pixel centre the box covers.
void paint(Canvas& canvas, const Placement& p) {
    const double turn = p.rotation * glm::pi<double>() / 180.0;
    const double c = std::cos(turn), s = std::sin(turn);
    const double reach = glm::length(p.size) + glm::length(p.anchor - p.corner);
    const int x0 = int(std::floor(p.anchor.x - reach - canvas.corner.x));
    const int y0 = int(std::floor(p.anchor.y - reach - canvas.corner.y));
    const int x1 = int(std::ceil(p.anchor.x + reach - canvas.corner.x));
    const int y1 = int(std::ceil(p.anchor.y + reach - canvas.corner.y));
    for (int y = std::max(y0, 0); y < std::min(y1, canvas.height); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, canvas.width); ++x) {
            const glm::dvec2 centre = canvas.corner + glm::dvec2(x + 0.5, y + 0.5) - p.anchor;
            // Undo the clockwise turn, y pointing down.
            const glm::dvec2 local =
                p.anchor + glm::dvec2(c * centre.x + s * centre.y, -s * centre.x + c * centre.y) -
                p.corner;
            if (local.x < 0 || local.y < 0 || local.x >= p.size.x || local.y >= p.size.y) {
                continue;
            }
            double u = p.horizontal ? p.size.x - local.x : local.x;
            double v = p.vertical ? p.size.y - local.y : local.y;
            if (p.diagonal) {
                std::swap(u, v);
                u = u * p.rect.width / p.size.y;
                v = v * p.rect.height / p.size.x;
            } else {
                u = u * p.rect.width / p.size.x;
                v = v * p.rect.height / p.size.y;
            }
            const int tx = std::min(int(u), p.rect.width - 1) + p.rect.x;
            const int ty = std::min(int(v), p.rect.height - 1) + p.rect.y;
            const unsigned char* texel =
                p.picture->data_ptr() +
                (std::size_t(ty) * p.picture->width() + std::size_t(tx)) * 4;
            canvas.blend(x, y, glm::dvec4(texel[0], texel[1], texel[2], texel[3]) / 255.0 * p.tint);
        }
    }
}

bool shifted(const Map& map, int index) {
    return ((index & 1) != 0) != (map.staggerIndex() == Map::StaggerIndex::Even);
}

// The editor's order: rows of the screen from the top, each from the left; orthogonal maps by
// their render order.
std::vector<glm::ivec2> drawingOrder(const Map& map, const Map::Layer& layer) {
    std::vector<glm::ivec2> cells;
    const int x0 = layer.x, y0 = layer.y, x1 = layer.x + layer.width, y1 = layer.y + layer.height;
    switch (map.orientation()) {
    case Map::Orientation::Orthogonal: {
        const auto order = map.renderOrder();
        const bool up = order == Map::RenderOrder::RightUp || order == Map::RenderOrder::LeftUp;
        const bool left = order == Map::RenderOrder::LeftDown || order == Map::RenderOrder::LeftUp;
        for (int r = 0; r < layer.height; ++r) {
            for (int k = 0; k < layer.width; ++k) {
                cells.emplace_back(left ? x1 - 1 - k : x0 + k, up ? y1 - 1 - r : y0 + r);
            }
        }
        break;
    }
    case Map::Orientation::Isometric:
        for (int sum = x0 + y0; sum <= x1 + y1 - 2; ++sum) {
            for (int x = x0; x < x1; ++x) {
                if (sum - x >= y0 && sum - x < y1) {
                    cells.emplace_back(x, sum - x);
                }
            }
        }
        break;
    case Map::Orientation::Staggered:
    case Map::Orientation::Hexagonal:
        for (int y = y0; y < y1; ++y) {
            if (map.staggerAxis() == Map::StaggerAxis::Y) {
                for (int x = x0; x < x1; ++x) {
                    cells.emplace_back(x, y);
                }
            } else {
                for (const bool lower : {false, true}) {
                    for (int x = x0; x < x1; ++x) {
                        if (shifted(map, x) == lower) {
                            cells.emplace_back(x, y);
                        }
                    }
                }
            }
        }
        break;
    }
    return cells;
}

// The bottom left corner of the box of cell (x, y), on which its tile stands.
glm::dvec2 standing(const Map& map, int x, int y) {
    const double tw = map.tileWidth(), th = map.tileHeight();
    switch (map.orientation()) {
    case Map::Orientation::Orthogonal:
        return {x * tw, (y + 1) * th};
    case Map::Orientation::Isometric:
        // The top corner of the diamond, less half a tile.
        return {(x - y) * tw / 2 + map.height() * tw / 2 - tw / 2, (x + y) * th / 2 + th};
    case Map::Orientation::Staggered:
    case Map::Orientation::Hexagonal: {
        // Lines step by the shape's slant and side; a staggered map's side has no length.
        const double side = map.hexSideLength();
        if (map.staggerAxis() == Map::StaggerAxis::Y) {
            return {x * tw + (shifted(map, y) ? tw / 2 : 0), y * ((th - side) / 2 + side) + th};
        }
        return {x * ((tw - side) / 2 + side), y * th + (shifted(map, x) ? th / 2 : 0) + th};
    }
    }
    return {};
}

glm::dvec4 tintOf(const Map::Layer& layer) {
    return glm::dvec4(layer.tint.red, layer.tint.green, layer.tint.blue, layer.tint.alpha) / 255.0 *
           glm::dvec4(1, 1, 1, layer.opacity);
}

// The whole map as the editor paints it, by its rules, over its background colour.
Canvas reference(const Map& map, glm::dvec2 corner, int width, int height) {
    Canvas canvas{width, height, corner, {}};
    glm::dvec4 background(0.0);
    if (const auto colour = map.background()) {
        background = glm::dvec4(colour->red, colour->green, colour->blue, 255.0) / 255.0 *
                     glm::dvec4(glm::dvec3(colour->alpha / 255.0), colour->alpha / 255.0);
    }
    canvas.pixels.assign(std::size_t(width) * std::size_t(height), background);
    for (const Map::Layer& layer : map.layers()) {
        if (!layer.visible) {
            continue;
        }
        const glm::dvec2 offset(layer.offsetX, layer.offsetY);
        if (layer.kind == Map::Layer::Kind::Tiles) {
            for (const glm::ivec2 cell : drawingOrder(map, layer)) {
                const std::uint32_t gid = layer.cell(cell.x, cell.y);
                if (gid == 0) {
                    continue;
                }
                const Map::Tileset& tileset = *map.tileset(gid);
                const auto [picture, rect] =
                    tileset.picture((gid & ~Map::FlipMask) - tileset.firstGid);
                const glm::dvec2 own(rect.width, rect.height);
                const glm::dvec2 cellSize(map.tileWidth(), map.tileHeight());
                glm::dvec2 size = tileset.gridSize ? cellSize : own;
                glm::dvec2 room(0.0);
                if (tileset.gridSize && tileset.aspectFit) {
                    // Scaled to fit the cell whole, and centred in it.
                    size = own * std::min(cellSize.x / own.x, cellSize.y / own.y);
                    room = (cellSize - size) / 2.0;
                }
                // A hexagonal map's diagonal and 120° bits turn the tile about its centre, by
                // a sixth and a third clockwise.
                const bool hexagonal = map.orientation() == Map::Orientation::Hexagonal;
                const bool diagonal = !hexagonal && (gid & Map::FlippedDiagonally) != 0;
                const glm::dvec2 box = diagonal ? glm::dvec2(size.y, size.x) : size;
                const glm::dvec2 bottomLeft =
                    standing(map, cell.x, cell.y) + offset +
                    glm::dvec2(tileset.offsetX + room.x, tileset.offsetY - room.y);
                Placement p{picture, rect, bottomLeft - glm::dvec2(0, box.y), box};
                p.anchor = p.corner;
                if (hexagonal) {
                    p.rotation = ((gid & Map::FlippedDiagonally) != 0 ? 60.0 : 0.0) +
                                 ((gid & Map::RotatedHexagonal) != 0 ? 120.0 : 0.0);
                    p.anchor = p.corner + box / 2.0;
                }
                p.horizontal = (gid & Map::FlippedHorizontally) != 0;
                p.vertical = (gid & Map::FlippedVertically) != 0;
                p.diagonal = diagonal;
                p.tint = tintOf(layer);
                paint(canvas, p);
            }
        } else if (layer.kind == Map::Layer::Kind::Objects) {
            const bool isometric = map.orientation() == Map::Orientation::Isometric;
            std::vector<const Map::Object*> objects;
            for (const Map::Object& object : layer.objects) {
                objects.push_back(&object);
            }
            const auto screen = [&](const Map::Object& o) {
                const double th = map.tileHeight(), tw = map.tileWidth();
                return isometric ? glm::dvec2((o.x - o.y) / th * tw / 2 + map.height() * tw / 2,
                                              (o.x + o.y) / th * th / 2)
                                 : glm::dvec2(o.x, o.y);
            };
            if (!layer.indexOrder) {
                std::stable_sort(objects.begin(), objects.end(),
                                 [&](auto* a, auto* b) { return screen(*a).y < screen(*b).y; });
            }
            for (const Map::Object* object : objects) {
                if (object->gid == 0 || !object->visible) {
                    continue;
                }
                const Map::Tileset& tileset = *map.tileset(object->gid);
                const auto [picture, rect] =
                    tileset.picture((object->gid & ~Map::FlipMask) - tileset.firstGid);
                const glm::dvec2 size(object->width, object->height);
                // Isometric maps align tile objects on their bottom centre, the others on their
                // bottom left corner, unless the tileset says otherwise.
                glm::dvec2 align = isometric ? glm::dvec2(0.5, 1) : glm::dvec2(0, 1);
                if (tileset.objectAlignment == Map::Alignment::Bottom) {
                    align = {0.5, 1};
                }
                const glm::dvec2 anchor = screen(*object) + offset;
                Placement p{picture, rect,
                            anchor - align * size +
                                glm::dvec2(tileset.offsetX, tileset.offsetY) * size /
                                    glm::dvec2(rect.width, rect.height),
                            size};
                p.rotation = object->rotation;
                p.anchor = anchor;
                p.horizontal = (object->gid & Map::FlippedHorizontally) != 0;
                p.vertical = (object->gid & Map::FlippedVertically) != 0;
                p.tint = tintOf(layer);
                paint(canvas, p);
            }
        } else if (layer.kind == Map::Layer::Kind::Image && !layer.image.empty()) {
            // From its offset, and along a repeated axis over the whole canvas.
            const glm::dvec2 size(layer.image.width(), layer.image.height());
            const glm::bvec2 along(layer.repeatX, layer.repeatY);
            glm::ivec2 first(0), end(1);
            for (int axis = 0; axis < 2; ++axis) {
                if (along[axis]) {
                    first[axis] =
                        int(std::floor((canvas.corner[axis] - offset[axis]) / size[axis]));
                    const double far = axis == 0 ? canvas.width : canvas.height;
                    end[axis] =
                        int(std::ceil((canvas.corner[axis] + far - offset[axis]) / size[axis]));
                }
            }
            for (int j = first.y; j < end.y; ++j) {
                for (int i = first.x; i < end.x; ++i) {
                    Placement p{&layer.image,
                                {0, 0, int(size.x), int(size.y)},
                                offset + size * glm::dvec2(i, j),
                                size};
                    p.anchor = p.corner;
                    p.tint = tintOf(layer);
                    paint(canvas, p);
                }
            }
        }
    }
    return canvas;
}

struct PictureCase {
    const char* name;
    const char* file;
    std::string from, to; // a change to the file's text, if any
};

class TiledScenePicture : public test::GlTest, public testing::WithParamInterface<PictureCase> {};

TEST_P(TiledScenePicture, MatchesTheEditorsPlacementComputedOnTheCpu) {
    const PictureCase& row = GetParam();
    std::string text = textOf(Maps / row.file);
    if (!row.from.empty()) {
        text.replace(text.find(row.from), row.from.size(), row.to);
    }
    TiledMap map;
    map.load(Maps / row.file,
             [&](const fs::path& path) { return path == Maps / row.file ? text : textOf(path); });
    const TiledScene scene(map);
    const TextureBuffer drawn = scene.draw(test::window());
    const glm::vec2 size = scene.high() - scene.low();
    ASSERT_EQ(drawn.width(), unsigned(size.x));
    ASSERT_EQ(drawn.height(), unsigned(size.y));
    const Canvas expected =
        reference(map, {scene.low().x, -scene.high().y}, int(size.x), int(size.y));

    std::size_t off = 0, shown = 0;
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        const unsigned char* got = drawn.data_ptr() + i * 4;
        const glm::dvec4 want = expected.pixels[i] * 255.0;
        const double alpha = got[3] / 255.0;
        // Straight alpha in the picture, premultiplied in the reference.
        const glm::dvec4 premultiplied(got[0] * alpha, got[1] * alpha, got[2] * alpha, got[3]);
        const glm::dvec4 difference = glm::abs(premultiplied - want);
        // Two steps: one of the blending's rounding, one of the picture's straight alpha.
        if (std::max({difference.r, difference.g, difference.b, difference.a}) > 2.0) {
            ++off;
        }
        shown += want.a > 0 ? 1 : 0;
    }
    EXPECT_EQ(off, 0u) << "of " << expected.pixels.size();
    EXPECT_GT(shown, expected.pixels.size() / 10); // a picture that shows nothing cannot pass
}

// Wherever the picture shows something, a tile shows there: through every flip, offset and
// object of the maps, and the front-most one from the last layer that shows at the point.
TEST_P(TiledScenePicture, PicksATileWhereverThePictureShowsOne) {
    const PictureCase& row = GetParam();
    std::string text = textOf(Maps / row.file);
    if (!row.from.empty()) {
        text.replace(text.find(row.from), row.from.size(), row.to);
    }
    // No background colour, which shows everywhere and is no tile.
    text = std::regex_replace(text, std::regex(R"(backgroundcolor="[^"]*")"), "");
    TiledMap map;
    map.load(Maps / row.file,
             [&](const fs::path& path) { return path == Maps / row.file ? text : textOf(path); });
    const TiledScene scene(map);
    const TextureBuffer drawn = scene.draw(test::window());
    std::size_t off = 0, hits = 0;
    for (unsigned int y = 0; y < drawn.height(); ++y) {
        for (unsigned int x = 0; x < drawn.width(); ++x) {
            const unsigned char alpha = drawn.data_ptr()[(y * drawn.width() + x) * 4 + 3];
            // Row 0 is the top: world y falls from the picture's high edge.
            const glm::vec2 centre(scene.low().x + float(x) + 0.5f,
                                   scene.high().y - float(y) - 0.5f);
            const std::optional<TiledScene::Picked> picked = scene.pick(centre);
            off += (alpha > 0) != picked.has_value();
            if (picked) {
                ++hits;
                ASSERT_NE(scene.batch(picked->layer), nullptr);
                ASSERT_TRUE(scene.batch(picked->layer)->pick(centre)) << x << ", " << y;
                for (std::size_t above = picked->layer + 1; above < map.layers().size(); ++above) {
                    const SpriteBatch* batch = scene.batch(above);
                    ASSERT_FALSE(batch != nullptr && batch->pick(centre)) << x << ", " << y;
                }
            }
        }
    }
    EXPECT_EQ(off, 0u) << "of " << hits << " picked";
    EXPECT_GT(hits, std::size_t{drawn.width()} * drawn.height() / 10);
}

INSTANTIATE_TEST_SUITE_P(
    Maps, TiledScenePicture,
    testing::Values(
        PictureCase{"Isometric", "isometric.tmx", "", ""},
        PictureCase{"StaggeredY", "staggered-y.tmx", "", ""},
        PictureCase{"StaggeredYEven", "staggered-y.tmx", "\"odd\"", "\"even\""},
        PictureCase{"StaggeredX", "staggered-x.tmx", "", ""},
        PictureCase{"StaggeredXOdd", "staggered-x.tmx", "\"even\"", "\"odd\""},
        PictureCase{"OrthogonalRightUp", "orthogonal.tmx", "", ""},
        PictureCase{"OrthogonalRightDown", "orthogonal.tmx", "right-up", "right-down"},
        PictureCase{"OrthogonalLeftUp", "orthogonal.tmx", "right-up", "left-up"},
        PictureCase{"OrthogonalLeftDown", "orthogonal.tmx", "right-up", "left-down"},
        // Tiles a cell wide that reach into the rows beside: drawn a row at a time,
        // upwards.
        PictureCase{"OrthogonalRightUpTall", "orthogonal.tmx", R"(tilewidth="48" tileheight="40")",
                    R"(tilewidth="32" tileheight="40")"},
        PictureCase{"HexagonalYOdd", "hexagonal.tmx", "", ""},
        PictureCase{"HexagonalYEven", "hexagonal.tmx", "\"odd\"", "\"even\""},
        PictureCase{"HexagonalXEven", "hexagonal.tmx", R"(staggeraxis="y" staggerindex="odd")",
                    R"(staggeraxis="x" staggerindex="even")"},
        PictureCase{"HexagonalXOdd", "hexagonal.tmx", R"(staggeraxis="y")", R"(staggeraxis="x")"},
        PictureCase{"Encodings", "encodings.tmx", "", ""},
        PictureCase{"Infinite", "infinite.tmx", "", ""},
        // Image layers repeated, tinted and half opaque, props fitted into their cells; the
        // layers of other parallax factors at their own place, as the editor exports them.
        PictureCase{"ImageLayersAndParallax", "parallax.tmx", "", ""},
        PictureCase{"ImageLayerRepeatedDown", "parallax.tmx", R"(repeatx="1" parallaxx)",
                    R"(repeaty="1" parallaxx)"}),
    test::caseName<PictureCase>);

class TiledSceneJsonTwin : public test::GlTest, public testing::WithParamInterface<const char*> {};

TEST_P(TiledSceneJsonTwin, DrawsTheSamePictureAsItsTmxTwin) {
    const fs::path tmx = Maps / (std::string(GetParam()) + ".tmx");
    const TextureBuffer xml = TiledScene(TiledMap(tmx)).draw(test::window());
    const TextureBuffer json =
        TiledScene(TiledMap(fs::path(tmx).replace_extension(".tmj"))).draw(test::window());
    ASSERT_EQ(json.width(), xml.width());
    ASSERT_EQ(json.height(), xml.height());
    const std::size_t bytes = std::size_t{xml.width()} * xml.height() * 4;
    EXPECT_TRUE(std::equal(xml.data_ptr(), xml.data_ptr() + bytes, json.data_ptr()));
    EXPECT_GT(std::count_if(xml.data_ptr(), xml.data_ptr() + bytes,
                            [](unsigned char byte) { return byte != 0; }),
              0);
}

INSTANTIATE_TEST_SUITE_P(Maps, TiledSceneJsonTwin,
                         testing::Values("isometric", "staggered-y", "staggered-x", "hexagonal",
                                         "orthogonal", "encodings", "infinite", "parallax"));

class TiledSceneFillMode : public test::GlTest {};

// A cell of 48 × 48 holding each prop of the fitted set: scaled whole into it, keeping its
// shape, and centred; nothing stretched over the cell's rest.
TEST_F(TiledSceneFillMode, FittedTilesKeepTheirShapeCentredInTheirCell) {
    struct Fit {
        std::uint32_t gid;
        Map::Rect box; // in the cell, y down
        int scale;     // texels a pixel
    };
    for (const Fit& row :
         {Fit{7, {8, 0, 32, 48}, 1}, Fit{8, {0, 8, 48, 32}, 1}, Fit{9, {8, 0, 32, 48}, 2}}) {
        std::string text = textOf(Maps / "parallax.tmx");
        const std::string one =
            R"(<layer id="9" name="one" width="1" height="1"><data encoding="csv">)" +
            std::to_string(row.gid) + "</data></layer></map>";
        text = std::regex_replace(
            text, std::regex(R"(width="8" height="5" tilewidth="32" tileheight="32")"),
            R"(width="1" height="1" tilewidth="48" tileheight="48")");
        text = text.substr(0, text.find(" <imagelayer")) + one;
        TiledMap map;
        map.load(Maps / "parallax.tmx", [&](const fs::path& path) {
            return path.filename() == "parallax.tmx" ? text : textOf(path);
        });
        const TextureBuffer drawn = TiledScene(map).draw(test::window());
        ASSERT_EQ(glm::uvec2(drawn.width(), drawn.height()), glm::uvec2(48, 48)) << row.gid;
        const TextureBuffer& prop = map.tilesets().at(1).pictures.at(row.gid - 7);
        std::size_t off = 0;
        // A transparent pixel has no colour to compare.
        const auto differ = [](glm::ivec4 have, glm::ivec4 want) {
            const glm::ivec4 gap =
                glm::abs(want.a == 0 ? glm::ivec4(0, 0, 0, have.a) : have - want);
            return std::max({gap.r, gap.g, gap.b, gap.a}) > 1;
        };
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                const unsigned char* got =
                    drawn.data_ptr() + (std::size_t(y) * 48 + std::size_t(x)) * 4;
                const glm::ivec4 have(got[0], got[1], got[2], got[3]);
                const bool inside = x >= row.box.x && x < row.box.x + row.box.width &&
                                    y >= row.box.y && y < row.box.y + row.box.height;
                if (!inside) {
                    off += differ(have, glm::ivec4(0)) ? 1u : 0u;
                    continue;
                }
                // The texel under the pixel's centre; at half scale the centres fall on texel
                // edges, and either texel beside one may be sampled.
                bool matched = false;
                for (int dy = 0; dy < row.scale && !matched; ++dy) {
                    for (int dx = 0; dx < row.scale && !matched; ++dx) {
                        const int tx = (x - row.box.x) * row.scale + dx;
                        const int ty = (y - row.box.y) * row.scale + dy;
                        const unsigned char* t =
                            prop.data_ptr() +
                            (std::size_t(ty) * prop.width() + std::size_t(tx)) * 4;
                        matched = !differ(have, glm::ivec4(t[0], t[1], t[2], t[3]));
                    }
                }
                off += matched ? 0u : 1u;
            }
        }
        EXPECT_EQ(off, 0u) << "gid " << row.gid;
    }
}

// What the window shows after a step, rows bottom first.
struct Shown {
    std::vector<test::Rgba> pixels = test::pixels(360, 360);

    const test::Rgba& at(int x, int y) const {
        return pixels[std::size_t(y) * 360 + std::size_t(x)];
    }
    // The box of every pixel that is not the engine's sky: its low corner and its size.
    glm::ivec4 box() const {
        glm::ivec2 low(360), high(-1);
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 360; ++x) {
                if (at(x, y) != test::Rgba{135, 170, 255, 255}) {
                    low = glm::min(low, glm::ivec2(x, y));
                    high = glm::max(high, glm::ivec2(x, y));
                }
            }
        }
        return {low, high - low + 1};
    }
};

struct ParallaxCase {
    const char* name;
    std::string layers; // of an orthogonal map of 8 × 8 squares, its parallax origin (100, 90)
    std::size_t moving; // the layer of them that moves
    glm::dvec2 factor;  // its parallax, its groups' included
};

class TiledSceneParallax : public test::GlTest, public testing::WithParamInterface<ParallaxCase> {
protected:
    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        glViewport(0, 0, 360, 360);
        test::GlTest::TearDown();
    }
};

TiledMap parallaxMap(const std::string& layers) {
    const std::string text =
        R"(<map orientation="orthogonal" width="8" height="8" tilewidth="32" tileheight="32"
                parallaxoriginx="100" parallaxoriginy="90">
           <tileset firstgid="1" name="squares" tilewidth="32" tileheight="32" spacing="1" margin="2">
             <image source="squares.png"/></tileset>)" +
        layers + "</map>";
    TiledMap map;
    map.load(Maps / "moving.tmx", [&](const fs::path& path) {
        return path.filename() == "moving.tmx" ? text : textOf(path);
    });
    return map;
}

// With the view's centre on the parallax origin the layer lies at its own place, as without
// its parallax; moved by d, the view shows it moved by −factor × d, where a layer of the map
// moves by −d, and picks find it where it shows.
TEST_P(TiledSceneParallax, MovesByItsFactorTimesTheViewsMove) {
    const ParallaxCase& row = GetParam();
    const std::string still =
        std::regex_replace(row.layers, std::regex(R"(parallax[xy]="[^"]*")"), "");
    const TiledMap map = parallaxMap(row.layers);
    const TiledScene scene(map);
    const TiledScene reference(parallaxMap(still));
    // The view's centre on the origin, map pixel (100, 90); then moved by d.
    const glm::vec2 onOrigin(100.0f - 180.0f, -90.0f - 180.0f);
    const glm::vec2 d(64.0f, -32.0f);

    const auto shown = [&](const TiledScene& drawn, glm::vec2 position) {
        Renderer renderer(360.0f, 360.0f);
        renderer.view().setPosition(position);
        GraphicEngine engine(test::window());
        engine.push(0, renderer);
        drawn.push(engine, 0);
        engine.step();
        return Shown{}.box();
    };
    const glm::ivec4 own = shown(reference, onOrigin);
    ASSERT_GT(own.z, 0);
    EXPECT_EQ(shown(scene, onOrigin), own);
    EXPECT_LT(glm::length(scene.shift(row.moving)), 1e-3f);
    const glm::ivec4 moved = shown(scene, onOrigin + d);
    const glm::ivec2 expected = glm::ivec2(own) - glm::ivec2(glm::dvec2(d) * row.factor);
    EXPECT_EQ(moved, glm::ivec4(expected, own.z, own.w));
    EXPECT_EQ(shown(reference, onOrigin + d),
              glm::ivec4(glm::ivec2(own) - glm::ivec2(d), own.z, own.w));

    // The shift of the last draw through the engine, in world units: (1 − factor) × d.
    EXPECT_LT(glm::length(scene.shift(row.moving) - glm::vec2((1.0 - row.factor) * glm::dvec2(d))),
              1e-3f);
    const glm::vec2 centre = onOrigin + d + glm::vec2(expected) + glm::vec2(own.z, own.w) / 2.0f;
    const std::optional<TiledScene::Picked> picked = scene.pick(centre);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->layer, row.moving);
}

const std::string OneTile = R"(<data encoding="csv">)"
                            "0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,"
                            "0,0,0,2,0,0,0,0, 0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0"
                            "</data>";

INSTANTIATE_TEST_SUITE_P(
    Kinds, TiledSceneParallax,
    testing::Values(
        ParallaxCase{"Tiles",
                     R"(<layer name="l" width="8" height="8" parallaxx="0.5" parallaxy="0.25">)" +
                         OneTile + "</layer>",
                     0,
                     {0.5, 0.25}},
        ParallaxCase{"Objects",
                     R"(<objectgroup name="o" parallaxx="0.25" parallaxy="0.5">
                 <object gid="5" x="40" y="200" width="32" height="32"/></objectgroup>)",
                     0,
                     {0.25, 0.5}},
        ParallaxCase{
            "Image",
            R"(<imagelayer name="i" offsetx="150" offsety="70" parallaxx="0" parallaxy="0.75">
                 <image source="prop-0.png"/></imagelayer>)",
            0,
            {0.0, 0.75}},
        // Groups multiply their children's; faster than the map is a factor over 1.
        ParallaxCase{"InAGroup",
                     R"(<group name="g" parallaxx="0.5" parallaxy="3"><layer name="l" width="8"
                          height="8" parallaxx="0.5" parallaxy="0.5">)" +
                         OneTile + "</layer></group>",
                     1,
                     {0.25, 1.5}}),
    test::caseName<ParallaxCase>);

class TiledSceneImageLayer : public TiledSceneParallax {};

// A picture repeated along x, tinted and half opaque, over views far from the map on either
// side: every pixel of its rows shows the texel the repeat puts there, moved by its parallax;
// and a view zoomed out to many more copies than the map's width holds is covered too.
TEST_F(TiledSceneImageLayer, RepeatsOverTheViewWhereverItGoes) {
    const TiledMap map = parallaxMap(
        R"(<imagelayer name="sky" offsetx="-20" offsety="100" repeatx="1" parallaxx="0.5"
                       opacity="0.5" tintcolor="#ff80c0ff"><image source="wide.png"/></imagelayer>)");
    const TiledScene scene(map);
    const TextureBuffer& picture = map.layers().at(0).image;
    const glm::dvec3 sky(135 / 255.0, 170 / 255.0, 1.0);
    const auto shown = [&](glm::vec2 position, float width) {
        Renderer renderer(width, 360.0f);
        renderer.view().setPosition(position);
        GraphicEngine engine(test::window());
        engine.push(0, renderer);
        scene.push(engine, 0);
        engine.step();
        return Shown{};
    };
    for (const glm::vec2 position : {glm::vec2(5000.3f, -300.0f), glm::vec2(-3000.3f, -300.0f)}) {
        const Shown drawn = shown(position, 360.0f);
        const double shift = 0.5 * (double(position.x) + 180.0 - 100.0);
        std::size_t off = 0;
        for (int y = 0; y < 360; ++y) {
            for (int x = 0; x < 360; ++x) {
                const double along = double(position.x) + x + 0.5 - shift + 20.0;
                const auto tx = std::size_t(along - std::floor(along / 96.0) * 96.0);
                const int ty = int(std::floor(-(double(position.y) + y + 0.5) - 100.0));
                glm::dvec3 want = sky;
                if (ty >= 0 && ty < 40) {
                    const unsigned char* texel =
                        picture.data_ptr() + (std::size_t(ty) * 96 + tx) * 4;
                    const double alpha = texel[3] / 255.0 * 0.5;
                    const glm::dvec3 tint(128 / 255.0, 192 / 255.0, 1.0);
                    want = alpha * glm::dvec3(texel[0], texel[1], texel[2]) / 255.0 * tint +
                           (1 - alpha) * sky;
                }
                const test::Rgba& got = drawn.at(x, y);
                const glm::dvec3 gap = glm::abs(glm::dvec3(got[0], got[1], got[2]) / 255.0 - want);
                off += std::max({gap.r, gap.g, gap.b}) > 3 / 255.0 ? 1u : 0u;
            }
        }
        EXPECT_EQ(off, 0u) << "at " << position.x;
    }
    // Four world units a pixel: the texels blend, but no pixel of the rows below the pictures'
    // notches shows the sky.
    const Shown far = shown({20000.3f, -300.0f}, 1440.0f);
    std::size_t bare = 0;
    for (int y = 0; y < 360; ++y) {
        const int ty = int(std::floor(300.0 - y - 0.5 - 100.0));
        for (int x = 0; ty >= 4 && ty < 39 && x < 360; ++x) {
            bare += far.at(x, y) == test::Rgba{135, 170, 255, 255} ? 1u : 0u;
        }
    }
    EXPECT_EQ(bare, 0u);
}

// A map of more tiles than a scene holds is refused before anything is built; hidden, its
// tiles do not count.
class TiledSceneLimit : public test::GlTest {};

TEST_F(TiledSceneLimit, RefusesAMapShowingMoreTilesThanItHolds) {
    const std::string header = R"(<map width="2049" height="2048" tilewidth="4" tileheight="4">
        <tileset firstgid="1" name="squares" tilewidth="4" tileheight="4"><image source="squares.png"/></tileset>)";
    std::string cells;
    for (std::size_t i = 0; i < std::size_t{2049} * 2048; ++i) {
        cells += i == 0 ? "1" : ",1";
    }
    const auto mapOf = [&](const char* visible) {
        std::string text = header + R"(<layer name="l" width="2049" height="2048" visible=")" +
                           visible + R"("><data encoding="csv">)" + cells + "</data></layer></map>";
        TiledMap map;
        map.load(Maps / "limit.tmx", [&](const fs::path&) { return text; });
        return map;
    };
    try {
        const TiledScene scene(mapOf("1"));
        FAIL() << "built";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(),
                     "the map shows 4196352 tiles, more than the 4194304 a scene may hold");
    }
    EXPECT_TRUE(TiledScene(mapOf("0")).batches().empty());
}

// The generator's hostile maps, made once for this binary: small files that every limit on what
// a map claims lets through.
const fs::path& hostileMaps() {
#ifdef KELO_HOSTILE_MAPS // made by the build, where the test cannot run the generator
    static const fs::path made = KELO_HOSTILE_MAPS;
    return made;
#else
    static const struct Made {
        fs::path folder =
            fs::path(testing::TempDir()) / ("kelo-hostile-" + std::to_string(::getpid()));
        Made() {
            const std::string command =
                "python3 " + (fs::path(KELO_SOURCE_DIR) / "scripts" / "make-maps.py").string() +
                " --hostile " + folder.string();
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("cannot run " + command);
            }
        }
        ~Made() { fs::remove_all(folder); }
        Made(const Made&) = delete;
        Made& operator=(const Made&) = delete;
    } made;
    return made.folder;
#endif
}

// A picture repeated over a map's whole picture in more copies than a scene holds is refused
// too, naming the layer.
TEST_F(TiledSceneLimit, RefusesAPictureRepeatedMoreTimesThanItHolds) {
    std::string text = R"(<map width="4096" height="4096" tilewidth="64" tileheight="64">
        <imagelayer name="sky" repeatx="1" repeaty="1"><image source="squares.png"/></imagelayer>
        </map>)";
    TiledMap map;
    map.load(Maps / "repeats.tmx", [&](const fs::path&) { return text; });
    try {
        const TiledScene scene(map);
        FAIL() << "built";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(),
                     "image layer 0 repeats its picture more than the 4194304 times a scene may "
                     "hold");
    }
}

struct HostileCase {
    const char* file;
    const char* message; // in the load's refusal, or the scene's
};

class TiledSceneHostile : public test::GlTest, public testing::WithParamInterface<HostileCase> {};

TEST_P(TiledSceneHostile, IsRefusedWithAMessage) {
    const HostileCase& row = GetParam();
    std::string message;
    try {
        const TiledMap map(hostileMaps() / row.file);
        const TiledScene scene(map);
    } catch (const std::exception& error) {
        message = error.what();
    }
    EXPECT_NE(message.find(row.message), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Generated, TiledSceneHostile,
    testing::Values(
        HostileCase{"chunks.tmx",
                    "layer \"chunks\": its chunk at (0, 0) overlaps another at cell (0, 0)"},
        HostileCase{"grey.tmx", "grey.png\" needs 3221225472 bytes, more than the"},
        HostileCase{"images.tmx", "rgba.png\" needs 805306368 bytes, more than the"},
        HostileCase{"cells.tmx",
                    "the map shows 67108864 tiles, more than the 4194304 a scene may hold"}),
    [](const testing::TestParamInfo<HostileCase>& row) {
        const std::string file = row.param.file;
        return file.substr(0, file.find('.'));
    });

struct StandingCase {
    const char* name;
    const char* grid;  // the map element's attributes
    const char* layer; // its one layer, holding a tree: gid 4 of the example's tileset
    std::function<glm::vec2(const TiledMap&)> tree; // the lower left corner of the tree's picture
};

void PrintTo(const StandingCase& row, std::ostream* out) {
    *out << row.name;
}

class TiledSceneUsers : public test::GlTest, public testing::WithParamInterface<StandingCase> {};

// A walker of the user's own atlas stands a little behind a tree, then a little in front of it:
// behind, the crown hides its body and only its head shows above; in front, it covers the trunk;
// removed, the trunk shows again. Each row orders its layer by another rule.
TEST_P(TiledSceneUsers, StandAmongTheLayersTilesWhereTheyStand) {
    const StandingCase& row = GetParam();
    const fs::path textures = fs::path(KELO_SOURCE_DIR) / "assets" / "textures";
    std::string text =
        std::string("<map ") + row.grid +
        R"(><tileset firstgid="1" name="t" tilewidth="32" tileheight="48" tilecount="8" columns="4">
        <image source="Tileset.png" width="128" height="96"/></tileset>)" +
        row.layer + "</map>";
    TiledMap map;
    map.load(textures / "standing.tmx", [&](const fs::path&) { return text; });
    TiledScene scene(map);
    const Atlas walkers(TextureBuffer(textures / "Tileset.png", true), 32, 48);
    Sprite walker;
    walker.size = {32.0f, 48.0f};
    walker.rect = walkers.rect(4);
    walker.page = scene.addPage(0, walkers);
    ASSERT_EQ(walker.page, 1u);
    const glm::vec2 tree = row.tree(map);
    using Rgb = std::array<int, 3>;
    // The colour of the picture at (x, y) from the tree's lower left corner.
    const auto at = [&](const TextureBuffer& picture, float x, float y) {
        const glm::ivec2 pixel(tree.x + x - scene.low().x, scene.high().y - (tree.y + y));
        const unsigned char* texel =
            picture.data_ptr() +
            (std::size_t(pixel.y) * picture.width() + std::size_t(pixel.x)) * 4;
        return Rgb{texel[0], texel[1], texel[2]};
    };
    constexpr Rgb red{220, 40, 40}, crown{30, 120, 50}, trunk{120, 80, 40};

    walker.position = tree + glm::vec2(0.0f, 4.0f);
    const SpriteId id = scene.add(0, walker);
    const TextureBuffer behind = scene.draw(test::window());
    EXPECT_EQ(at(behind, 16.5f, 38.5f), crown) << "the crown hides the walker's body";
    EXPECT_EQ(at(behind, 16.5f, 46.5f), red) << "its head shows above";
    EXPECT_EQ(at(behind, 16.5f, 26.5f), trunk);

    walker.position = tree - glm::vec2(0.0f, 4.0f);
    scene.set(0, id, walker);
    const TextureBuffer before = scene.draw(test::window());
    EXPECT_EQ(at(before, 16.5f, 26.5f), red) << "the walker covers the trunk";
    EXPECT_EQ(at(before, 16.5f, 44.5f), crown);

    scene.remove(0, id);
    EXPECT_EQ(at(scene.draw(test::window()), 16.5f, 26.5f), trunk);
    try {
        scene.add(1, walker);
        ADD_FAILURE() << "added";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "no batch for layer 1 of the map");
    }
}

// The lower left corner of the picture of a tile of `map` in cell (cx, cy).
glm::vec2 tileCorner(const TiledMap& map, int cx, int cy) {
    const glm::dvec2 corner = map.cellCorner(cx, cy);
    return {float(corner.x), -float(corner.y + map.tileHeight())};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TiledSceneUsers,
    testing::Values(
        StandingCase{
            "IsometricRowsOfOneDepth",
            R"(orientation="isometric" width="4" height="4" tilewidth="32" tileheight="16")",
            R"(<layer name="trees" width="4" height="4"><data encoding="csv">
                        0,0,0,0, 0,4,0,4, 0,0,0,0, 4,0,0,0</data></layer>)",
            [](const TiledMap& map) { return tileCorner(map, 1, 1); }},
        StandingCase{
            "TilesWiderThanTheirCellsEachOfItsOwnRank",
            R"(orientation="orthogonal" width="4" height="4" tilewidth="16" tileheight="16")",
            R"(<layer name="trees" width="4" height="4"><data encoding="csv">
                        0,0,4,0, 0,0,0,0, 0,4,0,0, 0,0,0,4</data></layer>)",
            [](const TiledMap& map) { return tileCorner(map, 1, 2); }},
        StandingCase{
            "ObjectsSortedByTheirY",
            R"(orientation="orthogonal" width="4" height="4" tilewidth="32" tileheight="16")",
            R"(<objectgroup name="trees"><object gid="4" x="32" y="64"/>
                        <object gid="4" x="96" y="40"/><object gid="4" x="0" y="80"/></objectgroup>)",
            [](const TiledMap&) { return glm::vec2(32.0f, -64.0f); }}),
    test::caseName<StandingCase>);

// A row of squares whose first tile is animated: tiles 0, 4 and 2 of the set for 100, 50 and 200
// ms; the last cell holds tile 1, still. `cells` fills the row.
TiledMap animatedRow(const std::string& cells, int width) {
    const std::string text = R"(<map orientation="orthogonal" width=")" + std::to_string(width) +
                             R"(" height="1" tilewidth="32" tileheight="32">
        <tileset firstgid="1" name="squares" tilewidth="32" tileheight="32" spacing="1" margin="2">
          <image source="squares.png"/>
          <tile id="0"><animation><frame tileid="0" duration="100"/><frame tileid="4" duration="50"/>
            <frame tileid="2" duration="200"/></animation></tile></tileset>
        <layer name="l" width=")" +
                             std::to_string(width) + R"(" height="1"><data encoding="csv">)" +
                             cells + "</data></layer></map>";
    TiledMap map;
    map.load(Maps / "animated.tmx", [&](const fs::path& path) {
        return path.filename() == "animated.tmx" ? text : textOf(path);
    });
    return map;
}

class TiledSceneAnimation : public test::GlTest {};

// At each time the map's picture is the one of the same map drawn still with the frame the
// editor shows then in the animated tile's place: a frame still shows at the end of its time.
TEST_F(TiledSceneAnimation, ShowsTheFrameTheEditorShowsAtEachTime) {
    const TiledMap animated = animatedRow("1,1,2", 3);
    const TiledScene scene(animated);
    const std::vector<std::pair<double, const char*>> times = {
        {0.0, "1,1,2"},   {100.0, "1,1,2"}, {100.5, "5,5,2"}, {150.0, "5,5,2"},
        {151.0, "3,3,2"}, {350.0, "3,3,2"}, {350.5, "1,1,2"}, {3500.0 + 120.0, "5,5,2"}};
    for (const auto& [time, still] : times) {
        scene.setTime(time);
        const TextureBuffer drawn = scene.draw(test::window());
        const TextureBuffer expected = TiledScene(animatedRow(still, 3)).draw(test::window());
        ASSERT_EQ(drawn.width(), expected.width());
        EXPECT_EQ(std::memcmp(drawn.data_ptr(), expected.data_ptr(),
                              std::size_t{drawn.width()} * drawn.height() * 4),
                  0)
            << "at " << time << " ms";
    }
}

// Each placed tile may play from a phase of its own, drawn from its place: the same on every
// build, every tile still showing one of the animation's frames.
TEST_F(TiledSceneAnimation, PerTilePhasesSpreadTheTilesOverTheFrames) {
    std::string cells = "1";
    for (int i = 1; i < 16; ++i) {
        cells += ",1";
    }
    const TiledMap map = animatedRow(cells, 16);
    const TiledScene scene(map, TiledScene::Phases::PerTile);
    scene.setTime(1000.0);
    const TextureBuffer drawn = scene.draw(test::window());
    const TiledScene again(map, TiledScene::Phases::PerTile);
    again.setTime(1000.0);
    const TextureBuffer redrawn = again.draw(test::window());
    EXPECT_EQ(std::memcmp(drawn.data_ptr(), redrawn.data_ptr(),
                          std::size_t{drawn.width()} * drawn.height() * 4),
              0);
    // The frames' pictures, each a 32 × 32 cell of a still row.
    std::vector<TextureBuffer> frames;
    for (const char* tile : {"1", "5", "3"}) {
        frames.push_back(TiledScene(animatedRow(tile, 1)).draw(test::window()));
    }
    std::vector<int> shown(3, 0);
    for (std::size_t cell = 0; cell < 16; ++cell) {
        std::size_t matched = frames.size();
        for (std::size_t f = 0; f < frames.size(); ++f) {
            bool same = true;
            for (std::size_t y = 0; y < 32 && same; ++y) {
                same = std::memcmp(drawn.data_ptr() + (y * 512 + cell * 32) * 4,
                                   frames[f].data_ptr() + y * 32 * 4, 32 * 4) == 0;
            }
            matched = same ? f : matched;
        }
        ASSERT_LT(matched, frames.size()) << "cell " << cell << " shows no frame";
        ++shown[matched];
    }
    EXPECT_LT(*std::max_element(shown.begin(), shown.end()), 16) << "all in step";
}

} // namespace
} // namespace kelo
