#version 330 core

in vec2 vTexCoord;
flat in vec4 vTint;

uniform sampler2D uAtlas;

out vec4 fragColor;

void main() {
    fragColor = texture(uAtlas, vTexCoord) * vTint;
}
