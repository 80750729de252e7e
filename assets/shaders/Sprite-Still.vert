#version 330 core

// Sprite.vert for a batch that holds no animated sprite: the same vertices and picture, without
// the frame tables' lookup, which llvmpipe would run under a mask for every vertex.
layout(location = 0) in vec4 aPlace; // xy: where corner (0, 0) lands; zw: the edge to (1, 0)
layout(location = 1) in vec2 aUp;    // the edge from (0, 0) to (0, 1)
layout(location = 2) in vec4 aRect;  // texture coordinates of corners (0, 0) and (1, 1)
layout(location = 3) in vec4 aTint;
layout(location = 4) in float aPage; // a batch of one page has no array here, and reads 0

uniform mat4 uProj;
uniform mat4 uView;

out vec2 vTexCoord;
flat out vec4 vTint;
flat out float vPage;

void main() {
    int index = gl_VertexID & 3;
    vec2 corner = vec2(((index + 1) >> 1) & 1, index >> 1);
    vec2 world = aPlace.xy + corner.x * aPlace.zw + corner.y * aUp;
    gl_Position = uProj * uView * vec4(world, 0.0, 1.0);
    vTexCoord = mix(aRect.xy, aRect.zw, corner);
    vTint = aTint;
    vPage = aPage;
}
