#version 330 core

// Each kind of uniform twice: under a name short enough for a string's inline buffer, and under
// one longer than that buffer.
layout(location = 0) in vec2 aCorner;

uniform mat4 uProj;
uniform mat4 uProjectionOfTheView;
uniform mat4 uModel[124];
uniform mat4 uModelsOfTheInstances[124];

void main() {
    gl_Position = uProj * uProjectionOfTheView * uModel[gl_InstanceID] *
                  uModelsOfTheInstances[gl_InstanceID] * vec4(aCorner, 0.0, 1.0);
}
