#version 400 core

// FrameBuffer-Instanced.frag for one layer, what most frames composite: a single sample. The
// other's twin for the browser, which names each of its 32 units by a constant under a branch,
// samples all of them on a software rasteriser, which runs every branch.
in vec2 vTexCoord;

uniform sampler2D uLayer; // unit 0

out vec4 fragColor;

void main() {
    vec4 stack = texture(uLayer, vTexCoord);
    fragColor = stack.a > 0.0 ? vec4(stack.rgb / stack.a, stack.a) : vec4(0.0);
}
