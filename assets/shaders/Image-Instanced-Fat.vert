#version 330 core

// One instance per image of the batch: the instance index picks its model and its texture slot.
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec2 aTexCoord;

uniform mat4 uProj;
uniform mat4 uView;
uniform mat4 uModel[124];
uniform int uTextures[124];

out vec2 vTexCoord;
flat out int vSlot;

void main() {
    gl_Position = uProj * uView * uModel[gl_InstanceID] * vec4(aCorner, 0.0, 1.0);
    vTexCoord = aTexCoord;
    vSlot = uTextures[gl_InstanceID];
}
