#pragma once

namespace kelo {

/// Where the lines of a text sit across its width.
enum class TextAlignment { Left, Centre, Right };

/// How a text is laid out: what a change of reshapes it.
struct TextFormat {
    /// Pixels per em.
    float size = 16.0f;
    /// The width, in pixels, lines wrap to at the break opportunities Unicode gives; 0 for none.
    /// A word wider than it stands alone on its line.
    float width = 0.0f;
    /// Across `width`, or across the widest line when there is no width.
    TextAlignment alignment = TextAlignment::Left;
    /// Line spacing, as a multiple of the first face's own.
    float lineHeight = 1.0f;

    bool operator==(const TextFormat&) const = default;
};

} // namespace kelo
