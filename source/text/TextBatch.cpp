/*
 * Keeps each text's font, shaped glyphs and label, and turns them into sprites, in one sprite
 * batch per page of the atlas. Adding or setting a text places its glyphs at once, or under a
 * budget only those the atlas holds; `draw` then places the waiting ones until the time is spent.
 * When the atlas has emptied a page, `draw` takes every held text's sprites away and places them
 * again before drawing.
 */
#include <kelo/text/TextBatch.hpp>

#include <kelo/text/FontFace.hpp>
#include <kelo/text/GlyphAtlas.hpp>

#include <cmath>
#include <stdexcept>
#include <string>

namespace kelo {

TextBatch::TextBatch(std::shared_ptr<GlyphAtlas> atlas, GlyphAtlas::Rendering rendering)
    : m_atlas(std::move(atlas)), m_rendering(rendering), m_evictions(m_atlas->evictions()) {}

TextBatch::Id TextBatch::add(const Font& font, const TextLayout& layout, const Label& label) {
    std::uint32_t slot = 0;
    if (m_free.empty()) {
        slot = static_cast<std::uint32_t>(m_texts.size());
        m_texts.push_back({font, {}, 0.0f, {}, {}});
    } else {
        slot = m_free.back();
        m_free.pop_back();
    }
    // A held text's generation is odd: a new slot goes from 0 to 1, removal makes it 2 and the
    // next use 3, so the id {0, 1} no longer fits.
    const Id id{slot, ++m_texts[slot].generation};
    set(id, font, layout, label);
    return id;
}

void TextBatch::set(Id id, const Font& font, const TextLayout& layout, const Label& label) {
    Text& text = held(id);
    unplace(text);
    text.font = font;
    text.glyphs = layout.glyphs();
    text.size = layout.size();
    text.label = label;
    place(text);
}

void TextBatch::set(Id id, const Label& label) {
    Text& text = held(id);
    unplace(text);
    text.label = label;
    place(text);
}

// The slot may still be listed in `m_pending`; `draw` passes over it by its even generation.
void TextBatch::remove(Id id) {
    Text& text = held(id);
    unplace(text);
    ++text.generation;
    m_free.push_back(id.slot);
}

SpriteBatch& TextBatch::sprites(std::size_t page) {
    return batch(page);
}

SpriteBatch& TextBatch::batch(std::size_t page) const {
    // Batches are made for every page up to this one, so that an index means the same page in both
    // lists.
    while (m_batches.size() <= page) {
        m_batches.push_back(std::make_unique<SpriteBatch>(m_atlas->page(m_batches.size())));
    }
    return *m_batches[page];
}

void TextBatch::draw(const Window& window, const Camera& camera,
                     const std::vector<std::reference_wrapper<const Texture>>& textures) const {
    const Clock::time_point deadline =
        m_budget.count() == 0 ? Clock::time_point::max() : Clock::now() + m_budget;
    bool spent = false;
    // `m_placing` was left empty, so texts that still wait can be listed in `m_pending` anew while
    // the old list is read.
    std::swap(m_pending, m_placing);
    for (const std::uint32_t slot : m_placing) {
        Text& text = m_texts[slot];
        text.pending = false;
        if (text.generation % 2 == 1) {
            place(text, deadline, spent);
        }
    }
    m_placing.clear();
    // Glyphs of an emptied page are gone from the atlas: every text asks for its own again. Texts
    // that need more than the pages can hold at once empty pages again, and are placed again at
    // the next draw.
    if (m_atlas->evictions() != m_evictions) {
        // Noted before the loop, so that pages emptied during it still count as a change at the
        // next draw.
        m_evictions = m_atlas->evictions();
        for (Text& text : m_texts) {
            if (text.generation % 2 == 1) {
                unplace(text);
                place(text, deadline, spent);
            }
        }
    }
    for (std::size_t page = 0; page < m_batches.size(); ++page) {
        // An emptied page may hold the other kind of glyph since.
        m_batches[page]->setDistanceField(m_atlas->rendering(page) ==
                                          GlyphAtlas::Rendering::DistanceField);
        m_batches[page]->draw(window, camera, textures);
    }
}

TextBatch::Text& TextBatch::held(Id id) {
    if (id.slot >= m_texts.size() || m_texts[id.slot].generation != id.generation ||
        id.generation % 2 == 0) {
        throw std::out_of_range("no text " + std::to_string(id.slot) + "." +
                                std::to_string(id.generation) + " in the batch");
    }
    return m_texts[id.slot];
}

void TextBatch::place(Text& text) const {
    // Under a budget the time counts as spent from the start, so nothing is rasterised here.
    bool spent = m_budget.count() != 0;
    place(text, Clock::time_point::max(), spent);
}

void TextBatch::place(Text& text, Clock::time_point deadline, bool& spent) const {
    for (; text.placed < text.glyphs.size(); ++text.placed) {
        const TextLayout::Glyph& shaped = text.glyphs[text.placed];
        const FontFace& face = text.font.face(shaped.face);
        // Asked before `glyph`, which would make the answer true.
        const bool fresh = !m_atlas->holds(face, shaped.id, text.size, m_rendering);
        // Stops even if later glyphs are held, so a text appears from its first glyph on; `placed`
        // stays at this one for the next draw.
        if (fresh && spent) {
            if (!text.pending) {
                text.pending = true;
                // The slot is found from the address, so `text` must be an element of `m_texts`.
                m_pending.push_back(static_cast<std::uint32_t>(&text - m_texts.data()));
            }
            return;
        }
        const GlyphAtlas::Glyph glyph = m_atlas->glyph(face, shaped.id, text.size, m_rendering);
        // Checked after, so that every draw places at least one new glyph.
        spent =
            spent || (fresh && deadline != Clock::time_point::max() && Clock::now() >= deadline);
        if (glyph.rect.width == 0) {
            continue;
        }
        Sprite sprite;
        // The pen on a whole pixel, so that texels land on pixels at 1:1.
        sprite.position = glm::round(text.label.position + shaped.position) + glyph.offset;
        sprite.size = glyph.size;
        sprite.depth = text.label.depth;
        sprite.rect = glyph.rect;
        sprite.tint =
            glyph.colour ? glm::vec4(1.0f, 1.0f, 1.0f, text.label.colour.a) : text.label.colour;
        // The page is kept with the sprite, for `unplace` to find its batch.
        text.sprites.emplace_back(glyph.page, batch(glyph.page).add(sprite));
    }
}

void TextBatch::unplace(Text& text) const {
    for (const auto& [page, sprite] : text.sprites) {
        m_batches[page]->remove(sprite);
    }
    text.sprites.clear();
    text.placed = 0;
}

} // namespace kelo
