#version 330 core

// Each shape's signed distance, in its own units, turned into a pixel's coverage: a ramp one
// pixel wide centred on the edge.
in vec2 vPoint;
flat in vec4 vPoints;
flat in vec4 vShape;
flat in vec4 vColour;
flat in int vKind;

uniform highp sampler2D uPaths; // the paths' points, 1024 a row, in x and y; highp: floats

out vec4 fragColor;

const int Line = 0;
const int Rectangle = 1;
const int Ellipse = 2;
const int Polygon = 3;
const int Round = 1;
const int Square = 2;

float segment(vec2 p, vec2 a, vec2 b) {
    vec2 along = b - a;
    float t = clamp(dot(p - a, along) / max(dot(along, along), 1e-20), 0.0, 1.0);
    return length(p - a - along * t);
}

float box(vec2 p, vec2 halfSize) {
    vec2 q = abs(p) - halfSize;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0);
}

vec2 pathPoint(int index) {
    return texelFetch(uPaths, ivec2(index % 1024, index / 1024), 0).xy;
}

void main() {
    // Taken where every fragment runs: the size of a pixel in the shape's units.
    float pixel = sqrt(abs(determinant(mat2(dFdx(vPoint), dFdy(vPoint)))));
    int kind = vKind & 7;
    int cap = (vKind >> 3) & 3;
    float stroke = vShape.z;
    // Into the shape's own frame, turned back by its rotation, about its first point.
    vec2 local = vPoint - vPoints.xy;
    local = vec2(vShape.x * local.x + vShape.y * local.y, -vShape.y * local.x + vShape.x * local.y);
    float edge; // signed: negative inside
    if (kind == Line) {
        if (cap == Round) {
            edge = segment(vPoint, vPoints.xy, vPoints.zw) - stroke;
        } else {
            // Along the line from its first point, x its length; a square cap reaches a half
            // width past each end.
            float reach = length(vPoints.zw - vPoints.xy) * 0.5;
            float past = cap == Square ? stroke : 0.0;
            edge = box(local - vec2(reach, 0.0), vec2(reach + past, stroke));
        }
    } else if (kind == Rectangle) {
        edge = box(local, vPoints.zw);
    } else if (kind == Ellipse) {
        // Close to the true edge near the edge, exact for a circle.
        vec2 radii = vPoints.zw;
        float k1 = length(local / radii);
        float k2 = length(local / (radii * radii));
        edge = k2 > 0.0 ? k1 * (k1 - 1.0) / k2 : -min(radii.x, radii.y);
    } else {
        int first = int(vPoints.x);
        int count = int(vPoints.y);
        bool closed = kind == Polygon;
        float nearest = 1e30;
        bool inside = false;
        vec2 previous = pathPoint(first + (closed ? count - 1 : 0));
        for (int i = closed ? 0 : 1; i < count; ++i) {
            vec2 next = pathPoint(first + i);
            nearest = min(nearest, segment(vPoint, previous, next));
            // Crossings of a ray to the right: an odd count is inside.
            if ((next.y > vPoint.y) != (previous.y > vPoint.y) &&
                vPoint.x < previous.x + (vPoint.y - previous.y) * (next.x - previous.x) /
                                            (next.y - previous.y)) {
                inside = !inside;
            }
            previous = next;
        }
        edge = closed && inside ? -nearest : nearest;
        if (!closed) {
            edge -= stroke;
        }
    }
    // An outline of a closed shape: a band of the stroke's width centred on the edge.
    if ((kind == Rectangle || kind == Ellipse || kind == Polygon) && stroke > 0.0) {
        edge = abs(edge) - stroke;
    }
    float coverage = clamp(0.5 - edge / pixel, 0.0, 1.0);
    if (coverage <= 0.0) {
        discard;
    }
    fragColor = vec4(vColour.rgb, vColour.a * coverage);
}
