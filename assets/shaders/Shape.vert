#version 330 core

// One instance per shape, 4 vertices round its bounds, grown by a pixel so that the smoothed
// edge, half a pixel past the shape, fits; the index picks the corner as the sprites' does.
layout(location = 0) in vec4 aPoints; // the shape's two points, or a path's first point and count
layout(location = 1) in vec4 aShape;  // the turn's cosine and sine, half the stroke, the kind
layout(location = 2) in vec4 aBounds; // low and high corners, in the shape's space
layout(location = 3) in vec4 aColour;

uniform mat4 uProj;
uniform mat4 uView;
uniform vec2 uPixels; // the target's size: screen shapes are in its pixels, y down

out vec2 vPoint;
flat out vec4 vPoints;
flat out vec4 vShape;
flat out vec4 vColour;
flat out int vKind;

void main() {
    vec2 corner = vec2(((gl_VertexID + 1) >> 1) & 1, gl_VertexID >> 1);
    int kind = int(aShape.w);
    bool screen = ((kind >> 5) & 1) == 1;
    mat4 toClip = uProj * uView;
    // The most world units a pixel spans, across or up.
    float pixel = screen ? 1.0
                         : max(2.0 / (length(toClip[0].xy) * uPixels.x),
                               2.0 / (length(toClip[1].xy) * uPixels.y));
    vec2 point = mix(aBounds.xy - pixel, aBounds.zw + pixel, corner);
    if (screen) {
        gl_Position = vec4(point.x / uPixels.x * 2.0 - 1.0, 1.0 - point.y / uPixels.y * 2.0, 0.0, 1.0);
    } else {
        gl_Position = toClip * vec4(point, 0.0, 1.0);
    }
    vPoint = point;
    vPoints = aPoints;
    vShape = aShape;
    vColour = aColour;
    vKind = kind;
}
