#version 330 core

// Sprite.frag for a batch whose sprites all have the opaque white tint: the texel alone, which
// is what multiplying by one gives, without the multiply and the tint's input on every fragment.
in vec2 vTexCoord;

uniform sampler2D uAtlas;

out vec4 fragColor;

void main() {
    fragColor = texture(uAtlas, vTexCoord);
}
