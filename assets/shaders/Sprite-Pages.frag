#version 330 core

// Sprite.frag for a batch of several pages: one sample of the page's layer per fragment.
precision highp sampler2DArray;

in vec2 vTexCoord;
flat in vec4 vTint;
flat in float vPage;

uniform sampler2DArray uAtlas;

out vec4 fragColor;

void main() {
    fragColor = texture(uAtlas, vec3(vTexCoord, vPage)) * vTint;
}
