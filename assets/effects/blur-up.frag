// Five texels up, weighted 1 4 6 4 1: the other half of the blur.
in vec2 vUv;
out vec4 fragColor;

uniform sampler2D uInput;
uniform vec2 uSize;

void main() {
    vec2 texel = vec2(0.0, 1.0 / uSize.y);
    fragColor = (texture(uInput, vUv - 2.0 * texel) + 4.0 * texture(uInput, vUv - texel) +
                 6.0 * texture(uInput, vUv) + 4.0 * texture(uInput, vUv + texel) +
                 texture(uInput, vUv + 2.0 * texel)) / 16.0;
}
