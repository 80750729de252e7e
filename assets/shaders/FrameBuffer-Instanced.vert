#version 400 core

// The corner is already in normalized device coordinates.
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec2 aTexCoord;

out vec2 vTexCoord;

void main() {
    gl_Position = vec4(aCorner, 0.0, 1.0);
    vTexCoord = aTexCoord;
}
