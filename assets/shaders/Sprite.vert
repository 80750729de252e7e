#version 330 core

// Four vertices per sprite round its quadrilateral, each with the sprite's attributes, whose index
// modulo 4 picks the corner: 0 is (0, 0), 1 (1, 0), 2 (1, 1), 3 (0, 1).
layout(location = 0) in vec4 aPlace; // xy: where corner (0, 0) lands; zw: the edge to (1, 0)
layout(location = 1) in vec2 aUp;    // the edge from (0, 0) to (0, 1)
// Texture coordinates of corners (0, 0) and (1, 1); for an animated sprite, its start and rate,
// then w below 0: -1 - (4 animation + mirrored left to right + 2 mirrored top to bottom).
layout(location = 2) in vec4 aRect;
layout(location = 3) in vec4 aTint;
layout(location = 4) in float aPage; // a batch of one page has no array here, and reads 0

uniform mat4 uProj;
uniform mat4 uView;
uniform float uTime; // the batch's clock, milliseconds
// Per animation one texel, then three per step of its play order, the step shown once it has
// ended first; rows of 1024 texels.
uniform highp sampler2D uFrames; // highp: where a platform honours lowp, it would round them

out vec2 vTexCoord;
flat out vec4 vTint;
flat out float vPage;

vec4 table(int i) {
    return texelFetch(uFrames, ivec2(i & 1023, i >> 10), 0);
}

// The texel of the step an animation shows `t` milliseconds in: a step still shows at its very
// end, the next one just after.
int stepAt(vec4 head, float t) {
    int first = int(head.x);
    if (!(t > 0.0)) {
        return first;
    }
    if (head.w > 0.0 && t > head.w) {
        return first - 3;
    }
    float within = t - head.z * floor(t / head.z);
    if (within <= 0.0) {
        within += head.z;
    } else if (within > head.z) {
        within -= head.z;
    }
    int low = 0;
    int high = int(head.y) - 1;
    while (low < high) {
        int middle = (low + high) >> 1;
        if (table(first + 3 * middle).x < within) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return first + 3 * low;
}

void main() {
    int index = gl_VertexID & 3;
    vec2 corner = vec2(((index + 1) >> 1) & 1, index >> 1);
    vec2 at = corner;
    vec4 rect = aRect;
    vPage = aPage;
    if (aRect.w < 0.0) {
        int code = int(-aRect.w) - 1;
        // first step's texel, steps, one play, the whole or 0
        int step = stepAt(table(code >> 2), (uTime - aRect.x) * aRect.y);
        vPage = table(step).y;
        vec4 box = table(step + 1); // the frame's part of the box spread over the sprite
        rect = table(step + 2);
        at = mix(box.xy, box.zw, corner);
        if ((code & 1) != 0) {
            at.x = 1.0 - at.x;
        }
        if ((code & 2) != 0) {
            at.y = 1.0 - at.y;
        }
    }
    vec2 world = aPlace.xy + at.x * aPlace.zw + at.y * aUp;
    gl_Position = uProj * uView * vec4(world, 0.0, 1.0);
    vTexCoord = mix(rect.xy, rect.zw, corner);
    vTint = aTint;
}
