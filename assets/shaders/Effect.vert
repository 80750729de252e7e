// A layer's effect passes draw one quad over their whole target, from the vertex index alone.
// No version line: the engine puts its context's first.
out vec2 vUv;

void main() {
    vUv = vec2(float(gl_VertexID & 1), float(gl_VertexID >> 1));
    gl_Position = vec4(vUv * 2.0 - 1.0, 0.0, 1.0);
}
