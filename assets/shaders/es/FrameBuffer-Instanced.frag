#version 300 es
precision highp float;
precision highp int;

// The desktop's FrameBuffer-Instanced.frag for WebGL2, where a sampler array takes constant
// indices only: its loop over the layers is unrolled. The layers stack as there, premultiplied by
// their coverage, and the output is divided back.
in vec2 vTexCoord;

uniform sampler2D uSampler[32];
uniform uint uTexturesCount;

out vec4 fragColor;

#define LAYER(i)                                                                                   \
    if (uTexturesCount > uint(i)) {                                                                 \
        vec4 layer = texture(uSampler[i], vTexCoord);                                              \
        stack = layer + (1.0 - layer.a) * stack;                                                   \
    }

void main() {
    vec4 stack = vec4(0.0);
    if (uTexturesCount > 0u) {
        stack = texture(uSampler[0], vTexCoord);
    }
    LAYER(1) LAYER(2) LAYER(3) LAYER(4) LAYER(5) LAYER(6) LAYER(7) LAYER(8) LAYER(9) LAYER(10)
    LAYER(11) LAYER(12) LAYER(13) LAYER(14) LAYER(15) LAYER(16) LAYER(17) LAYER(18) LAYER(19)
    LAYER(20) LAYER(21) LAYER(22) LAYER(23) LAYER(24) LAYER(25) LAYER(26) LAYER(27) LAYER(28)
    LAYER(29) LAYER(30) LAYER(31)
    fragColor = stack.a > 0.0 ? vec4(stack.rgb / stack.a, stack.a) : vec4(0.0);
}
