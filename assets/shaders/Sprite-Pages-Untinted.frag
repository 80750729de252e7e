#version 330 core

// Sprite-Untinted.frag for a batch of several pages.
precision highp sampler2DArray;

in vec2 vTexCoord;
flat in float vPage;

uniform sampler2DArray uAtlas;

out vec4 fragColor;

void main() {
    fragColor = texture(uAtlas, vec3(vTexCoord, vPage));
}
