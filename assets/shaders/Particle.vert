#version 330 core

// One instance per particle, 4 vertices round its square whose index picks the corner. Where the
// particle is, how large, turned and tinted all follow from its age: nothing is uploaded once it
// is born.
layout(location = 0) in vec4 aMotion; // xy: where it was born; zw: its velocity then
layout(location = 1) in vec3 aLife;   // x: its birth, seconds; y: its lifetime; z: its spin, degrees a second

uniform mat4 uProj;
uniform mat4 uView;
uniform float uTime;
uniform vec2 uAcceleration;
uniform vec2 uSizes; // at birth, at death
uniform vec4 uRect;  // texture coordinates of corners (0, 0) and (1, 1)
uniform sampler2D uGradient; // the tint over a life, one texel a stop
uniform float uStops;

out vec2 vTexCoord;
flat out vec4 vTint;

void main() {
    vec2 corner = vec2(((gl_VertexID + 1) >> 1) & 1, gl_VertexID >> 1);
    float age = uTime - aLife.x;
    float life = age / aLife.y;
    vTexCoord = mix(uRect.xy, uRect.zw, corner);
    if (age < 0.0 || life > 1.0) {
        // Not born yet, or dead: every corner in one point outside the view.
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        vTint = vec4(0.0);
        return;
    }
    vec2 centre = aMotion.xy + aMotion.zw * age + 0.5 * uAcceleration * age * age;
    vec2 offset = (corner - 0.5) * mix(uSizes.x, uSizes.y, life);
    float turn = radians(aLife.z * age);
    float c = cos(turn);
    float s = sin(turn);
    vec2 world = centre + vec2(c * offset.x - s * offset.y, s * offset.x + c * offset.y);
    gl_Position = uProj * uView * vec4(world, 0.0, 1.0);
    // The stops' texel centres lie at (i + 1/2) / stops.
    vTint = textureLod(uGradient, vec2((life * (uStops - 1.0) + 0.5) / uStops, 0.5), 0.0);
}
