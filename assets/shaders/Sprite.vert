#version 330 core

// One instance per sprite, 4 vertices round its quadrilateral whose index picks the corner: 0 is
// (0, 0), 1 (1, 0), 2 (1, 1), 3 (0, 1).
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
    vec2 corner = vec2(((gl_VertexID + 1) >> 1) & 1, gl_VertexID >> 1);
    vec2 world = aPlace.xy + corner.x * aPlace.zw + corner.y * aUp;
    gl_Position = uProj * uView * vec4(world, 0.0, 1.0);
    vTexCoord = mix(aRect.xy, aRect.zw, corner);
    vTint = aTint;
    vPage = aPage;
}
