#version 400 core

// Lays the layers over one another, unit 0 lowest.
//
// A layer is cleared to transparent black and drawn into with colour blended by (alpha,
// 1 - alpha) and alpha by (1, 1 - alpha). From (0, 0) each fragment (c, a) turns the texel
// (P, A) into (a c + (1 - a) P, a + (1 - a) A): the layer holds its colour premultiplied by its
// coverage A, and stacking premultiplied layers is S = L + (1 - L.a) S.
//
// The window blends the output (o, oa) onto its clear colour K by (alpha, 1 - alpha), giving
// oa o + (1 - oa) K. With oa = S.a and o = S.rgb / S.a that is S.rgb + (1 - S.a) K: the layers
// over the clear colour. Where nothing was drawn S.a is 0 and K stays.
//
// Version 400: the loop index is dynamically uniform, so it may index the sampler array.
in vec2 vTexCoord;

uniform sampler2D uSampler[32];
uniform uint uTexturesCount;

out vec4 fragColor;

void main() {
    // The first layer is read through a constant index: reading through the loop's index costs a
    // software rasteriser several times more per pixel, and most frames have one layer only.
    vec4 stack = vec4(0.0);
    if (uTexturesCount > 0u) {
        stack = texture(uSampler[0], vTexCoord);
    }
    for (uint i = 1u; i < min(uTexturesCount, 32u); ++i) {
        vec4 layer = texture(uSampler[i], vTexCoord);
        stack = layer + (1.0 - layer.a) * stack;
    }
    fragColor = stack.a > 0.0 ? vec4(stack.rgb / stack.a, stack.a) : vec4(0.0);
}
