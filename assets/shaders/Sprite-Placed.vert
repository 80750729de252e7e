#version 330 core

// Sprite.vert for a batch without animations: each vertex is its corner already placed, so that
// the vertex stage fetches 20 bytes a vertex where the sprite's data takes 44.
layout(location = 0) in vec2 aPosition; // where the corner lands in the world
layout(location = 1) in vec2 aTexCoord;
layout(location = 2) in vec4 aTint;
layout(location = 3) in float aPage; // a batch of one page has no array here, and reads 0

uniform mat4 uProj;
uniform mat4 uView;

out vec2 vTexCoord;
flat out vec4 vTint;
flat out float vPage;

void main() {
    gl_Position = uProj * uView * vec4(aPosition, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vTint = aTint;
    vPage = aPage;
}
