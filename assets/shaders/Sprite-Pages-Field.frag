#version 330 core

// Sprite-Field.frag for a batch of several pages: the field is read from the page's layer.
precision highp sampler2DArray;

in vec2 vTexCoord;
flat in vec4 vTint;
flat in float vPage;

uniform sampler2DArray uAtlas;

out vec4 fragColor;

const float Spread = 4.0; // GlyphAtlas::FieldSpread

void main() {
    float field = texture(uAtlas, vec3(vTexCoord, vPage)).a;
    vec2 texels = vTexCoord * vec2(textureSize(uAtlas, 0).xy);
    float texelsPerPixel = 0.5 * (length(dFdx(texels)) + length(dFdy(texels)));
    float outside = (0.5 - field) * 2.0 * Spread / max(texelsPerPixel, 1e-6);
    fragColor = vec4(vTint.rgb, vTint.a * clamp(0.5 - outside, 0.0, 1.0));
}
