// Darkens the layer towards its corners, and tints it from day to dusk and back every minute.
in vec2 vUv;
out vec4 fragColor;

uniform sampler2D uInput;
uniform float uTime;

void main() {
    vec4 colour = texture(uInput, vUv);
    vec2 centred = vUv * 2.0 - 1.0;
    float shade = 1.0 - 0.35 * dot(centred, centred);
    float dusk = 0.5 - 0.5 * cos(uTime * 6.2831853 / 60.0);
    vec3 tint = mix(vec3(1.0), vec3(1.0, 0.7, 0.55), dusk);
    // The picture holds colour multiplied by alpha: scaling the colour alone keeps it so.
    fragColor = vec4(colour.rgb * shade * tint, colour.a);
}
