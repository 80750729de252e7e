#version 330 core

// Sprite.frag for an atlas of distance fields (glyphs of a text in the zoomable world): a texel's
// alpha is the distance to the outline, 0.5 on it and falling outwards by 1 / (2 Spread) a texel.
// Measured in pixels at the sprite's scale, the edge stays one pixel soft at any zoom.
in vec2 vTexCoord;
flat in vec4 vTint;

uniform sampler2D uAtlas;

out vec4 fragColor;

const float Spread = 4.0; // GlyphAtlas::FieldSpread

void main() {
    float field = texture(uAtlas, vTexCoord).a;
    vec2 texels = vTexCoord * vec2(textureSize(uAtlas, 0));
    float texelsPerPixel = 0.5 * (length(dFdx(texels)) + length(dFdy(texels)));
    float outside = (0.5 - field) * 2.0 * Spread / max(texelsPerPixel, 1e-6);
    fragColor = vec4(vTint.rgb, vTint.a * clamp(0.5 - outside, 0.0, 1.0));
}
