#include <kelo/text/TextBatch.hpp>

#include <kelo/buffer/FrameBuffer.hpp>
#include <kelo/engine/Renderer.hpp>
#include <kelo/scene/View.hpp>
#include <kelo/text/Font.hpp>
#include <kelo/text/FontFace.hpp>
#include <kelo/text/GlyphAtlas.hpp>
#include <kelo/text/TextLayout.hpp>

#include "support/Fonts.hpp"
#include "support/GlTest.hpp"
#include "support/Pixels.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace kelo {
namespace {

constexpr int Side = 200;

class TextBatchTest : public test::GlTest {
protected:
    void SetUp() override {
        m_target.bind();
        glViewport(0, 0, Side, Side);
    }

    void TearDown() override {
        FrameBuffer::BindDefaultFrameBuffer();
        test::GlTest::TearDown();
    }

    /// Clears the target to opaque black, draws `batch` at 1:1 and reads the target back.
    std::vector<test::Rgba> draw(const TextBatch& batch) const {
        m_target.bind();
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        m_renderer.render(test::window(), batch, {});
        return test::pixels(Side, Side);
    }

    /// Clears the target to opaque black, draws `batch` through `camera` and reads it back.
    static std::vector<test::Rgba> draw(const TextBatch& batch, const Camera& camera) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        batch.draw(test::window(), camera, {});
        return test::pixels(Side, Side);
    }

    /// The coverage FreeType gives the layout's glyphs drawn at `position`, each pen snapped to
    /// a whole pixel, glyphs over each other as blending lays them: what white text on black
    /// must show.
    std::vector<float> reference(const TextLayout& layout, glm::vec2 position) const {
        std::vector<float> coverage(std::size_t{Side} * Side, 0.0f);
        FT_Face face = m_font.face(0).freetype();
        FT_Set_Char_Size(face, 0, std::lround(layout.size() * 64.0f), 72, 72);
        for (const TextLayout::Glyph& glyph : layout.glyphs()) {
            FT_Load_Glyph(face, glyph.id, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const glm::vec2 pen = glm::round(position + glyph.position);
            const int left = static_cast<int>(pen.x) + face->glyph->bitmap_left;
            const int top = static_cast<int>(pen.y) + face->glyph->bitmap_top; // above the row
            for (int row = 0; row < static_cast<int>(bitmap.rows); ++row) {
                for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
                    const int px = left + x;
                    const int py = top - 1 - row;
                    if (px < 0 || py < 0 || px >= Side || py >= Side) {
                        continue;
                    }
                    const float a = bitmap.buffer[row * bitmap.pitch + x] / 255.0f;
                    float& out = coverage[static_cast<std::size_t>(py) * Side +
                                          static_cast<std::size_t>(px)];
                    out = a + out * (1.0f - a);
                }
            }
        }
        return coverage;
    }

    const Font m_font{test::fonts::Sans};
    std::shared_ptr<GlyphAtlas> m_atlas = std::make_shared<GlyphAtlas>(256);
    Renderer m_renderer{static_cast<float>(Side), static_cast<float>(Side)};
    const FrameBuffer m_target{Side, Side};
};

/// Pixels whose red differs from the reference's coverage by more than 1/255.
int differences(const std::vector<test::Rgba>& drawn, const std::vector<float>& coverage) {
    int wrong = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        wrong += std::abs(drawn[i][0] - static_cast<int>(std::lround(coverage[i] * 255.0f))) > 1;
    }
    return wrong;
}

// At 1:1, each pixel of the text is FreeType's bitmap of its glyph within 1/255, at the pen
// position the layout gives, snapped to a whole pixel; however the label's position falls
// between pixels.
TEST_F(TextBatchTest, DrawsFreeTypesBitmapsAtThePen) {
    const TextLayout layout(m_font, "AVAWAY fig Tea\nqjg, wrapped", {.size = 21.5f});
    TextBatch batch(m_atlas);
    const glm::vec2 position{7.4f, 150.6f};
    batch.add(m_font, layout, {.position = position});
    const std::vector<test::Rgba> drawn = draw(batch);
    const std::vector<float> expected = reference(layout, position);
    EXPECT_EQ(differences(drawn, expected), 0);
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](float a) { return a > 0.5f; }),
              200);
}

// A colour multiplies the glyphs; moving a label moves its pixels; a removed label leaves
// nothing, and its id names nothing.
TEST_F(TextBatchTest, ColoursMovesAndRemoves) {
    const TextLayout layout(m_font, "Hello", {.size = 24.0f});
    TextBatch batch(m_atlas);
    const TextBatch::Id id = batch.add(
        m_font, layout, {.position = {10.0f, 100.0f}, .colour = {0.0f, 1.0f, 0.0f, 1.0f}});
    std::vector<test::Rgba> drawn = draw(batch);
    const std::vector<float> at100 = reference(layout, {10.0f, 100.0f});
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        ASSERT_EQ(drawn[i][0], 0) << i;
        ASSERT_LE(std::abs(drawn[i][1] - static_cast<int>(std::lround(at100[i] * 255.0f))), 1) << i;
    }
    batch.set(id, {.position = {40.0f, 20.0f}});
    EXPECT_EQ(differences(draw(batch), reference(layout, {40.0f, 20.0f})), 0);
    batch.remove(id);
    EXPECT_EQ(batch.size(), 0u);
    drawn = draw(batch);
    EXPECT_TRUE(std::all_of(drawn.begin(), drawn.end(), [](const test::Rgba& p) {
        return p == test::Rgba{0, 0, 0, 255};
    }));
    EXPECT_THROW(batch.remove(id), std::out_of_range);
}

// Glyphs sort among the sprites of their page's batch: a sprite in front (a lesser depth)
// covers the label, one behind it is covered by the label.
TEST_F(TextBatchTest, SortsAmongSpritesInFrontAndBehind) {
    const Font blocks(test::fonts::DejaVu);
    const TextLayout layout(blocks, "\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88",
                            {.size = 40.0f}); // full blocks
    TextBatch batch(m_atlas);
    batch.add(blocks, layout, {.position = {20.0f, 80.0f}, .depth = 1.0f});
    // Sprites showing the block's own texels: opaque inside.
    const GlyphAtlas::Glyph block = m_atlas->glyph(blocks.face(0), layout.glyphs()[0].id, 40.0f);
    ASSERT_GT(block.rect.width, 8);
    Sprite sprite;
    sprite.rect = {static_cast<std::uint16_t>(block.rect.x + 2),
                   static_cast<std::uint16_t>(block.rect.y + 2), 4, 4};
    sprite.size = {30.0f, 30.0f};
    sprite.position = {10.0f, 90.0f};
    sprite.depth = 0.0f; // in front
    sprite.tint = {1.0f, 0.0f, 0.0f, 1.0f};
    batch.sprites(block.page).add(sprite);
    sprite.position = {60.0f, 90.0f};
    sprite.size = {130.0f, 30.0f};
    sprite.depth = 2.0f; // behind
    sprite.tint = {0.0f, 0.0f, 1.0f, 1.0f};
    batch.sprites(block.page).add(sprite);
    const std::vector<test::Rgba> drawn = draw(batch);
    const auto at = [&](std::size_t x, std::size_t y) { return drawn[y * Side + x]; };
    const auto past = static_cast<std::size_t>(20.0f + layout.width() + 5.0f);
    ASSERT_LT(past, 190u);
    EXPECT_EQ(at(30, 100), (test::Rgba{255, 0, 0, 255})) << "the sprite in front covers the label";
    EXPECT_EQ(at(70, 100), (test::Rgba{255, 255, 255, 255})) << "the label covers the one behind";
    EXPECT_EQ(at(past, 100), (test::Rgba{0, 0, 255, 255})) << "the one behind, past the label";
}

// When the atlas empties the page a label's glyphs were on, the next draw asks for them again:
// the label looks as it did.
TEST_F(TextBatchTest, DrawsTheSameAfterItsPageWasEmptied) {
    auto small = std::make_shared<GlyphAtlas>(128, 1);
    const TextLayout layout(m_font, "Kept", {.size = 24.0f});
    TextBatch batch(small);
    batch.add(m_font, layout, {.position = {20.0f, 100.0f}});
    const std::vector<float> expected = reference(layout, {20.0f, 100.0f});
    ASSERT_EQ(differences(draw(batch), expected), 0);
    for (std::uint32_t id = 40; small->evictions() == 0; ++id) {
        small->glyph(m_font.face(0), id, 30.0f);
    }
    EXPECT_EQ(differences(draw(batch), expected), 0);
}

// Under a budget too small for any glyph, each draw rasterises one new glyph (a draw always
// makes progress) and the text shows its glyphs from the first as they come; glyphs rasterised
// already cost nothing, and the finished text is the same picture as one placed at once.
TEST_F(TextBatchTest, ShowsNewGlyphsAsABudgetAllows) {
    const TextLayout layout(m_font, "Wait", {.size = 24.0f});
    TextBatch batch(m_atlas);
    batch.setGlyphBudget(std::chrono::microseconds(1));
    batch.add(m_font, layout, {.position = {20.0f, 100.0f}});
    EXPECT_FALSE(batch.ready());
    const auto lit = [](const std::vector<test::Rgba>& pixels) {
        return std::count_if(pixels.begin(), pixels.end(),
                             [](const test::Rgba& pixel) { return pixel[0] > 0; });
    };
    std::vector<long> shown;
    while (!batch.ready()) {
        ASSERT_LE(shown.size(), layout.glyphs().size());
        shown.push_back(lit(draw(batch)));
    }
    EXPECT_EQ(shown.size(), layout.glyphs().size());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_EQ(differences(draw(batch), reference(layout, {20.0f, 100.0f})), 0);

    // Its glyphs are held now: another text of them is placed when added.
    batch.add(m_font, layout, {.position = {20.0f, 40.0f}});
    EXPECT_TRUE(batch.ready());
}

// Distance-field text at 1:1 keeps FreeType's edges within half a pixel; zoomed 8 times its
// edges stay about a pixel soft, where pixel glyphs blur into blocks of texels.
TEST_F(TextBatchTest, DrawsDistanceFieldsSharpAtEveryZoom) {
    const TextLayout layout(m_font, "Sharp@", {.size = 24.0f});
    TextBatch field(m_atlas, GlyphAtlas::Rendering::DistanceField);
    field.add(m_font, layout, {.position = {20.0f, 100.0f}});
    const std::vector<float> coverage = reference(layout, {20.0f, 100.0f});
    const std::vector<test::Rgba> drawn = draw(field);
    int far = 0;
    double total = 0.0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const double difference = std::abs(drawn[i][0] / 255.0 - coverage[i]);
        far += difference > 0.5 + 1.0 / 255;
        total += difference;
    }
    EXPECT_EQ(far, 0);
    EXPECT_LT(total / static_cast<double>(drawn.size()), 0.01);

    // An "o" of 16 pixels per em, seen 8 times as large.
    const TextLayout o(m_font, "o", {.size = 16.0f});
    TextBatch pixels(m_atlas);
    TextBatch fields(m_atlas, GlyphAtlas::Rendering::DistanceField);
    pixels.add(m_font, o, {.position = {4.0f, 4.0f}});
    fields.add(m_font, o, {.position = {4.0f, 4.0f}});
    const View zoomed({0.0f, 0.0f}, {Side / 8.0f, Side / 8.0f}, -10.0f, 10.0f);
    const auto soft = [](const std::vector<test::Rgba>& picture) {
        return std::count_if(picture.begin(), picture.end(), [](const test::Rgba& pixel) {
            return pixel[0] > 25 && pixel[0] < 230;
        });
    };
    const auto lit = [](const std::vector<test::Rgba>& picture) {
        return std::count_if(picture.begin(), picture.end(),
                             [](const test::Rgba& pixel) { return pixel[0] > 127; });
    };
    const std::vector<test::Rgba> blocky = draw(pixels, zoomed);
    const std::vector<test::Rgba> sharp = draw(fields, zoomed);
    EXPECT_LT(soft(sharp) * 3, soft(blocky));
    EXPECT_NEAR(static_cast<double>(lit(sharp)), static_cast<double>(lit(blocky)),
                0.1 * static_cast<double>(lit(blocky)));
}

} // namespace
} // namespace kelo
