// Five texels across, weighted 1 4 6 4 1: half of a small Gaussian blur.
in vec2 vUv;
out vec4 fragColor;

uniform sampler2D uInput;
uniform vec2 uSize;

void main() {
    vec2 texel = vec2(1.0 / uSize.x, 0.0);
    fragColor = (texture(uInput, vUv - 2.0 * texel) + 4.0 * texture(uInput, vUv - texel) +
                 6.0 * texture(uInput, vUv) + 4.0 * texture(uInput, vUv + texel) +
                 texture(uInput, vUv + 2.0 * texel)) / 16.0;
}
