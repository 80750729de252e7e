#version 330 core

// A batch binds at most 8 textures, to units 0 to 7. The slot varies between instances, and
// indexing a sampler array by such a value is undefined, so each unit is named by a constant.
in vec2 vTexCoord;
flat in int vSlot;

uniform sampler2D uSampler[32];

out vec4 fragColor;

void main() {
    // Taken where every fragment runs, so sampling inside the switch needs no implicit derivative.
    vec2 dx = dFdx(vTexCoord);
    vec2 dy = dFdy(vTexCoord);
    switch (vSlot) {
    case 0: fragColor = textureGrad(uSampler[0], vTexCoord, dx, dy); break;
    case 1: fragColor = textureGrad(uSampler[1], vTexCoord, dx, dy); break;
    case 2: fragColor = textureGrad(uSampler[2], vTexCoord, dx, dy); break;
    case 3: fragColor = textureGrad(uSampler[3], vTexCoord, dx, dy); break;
    case 4: fragColor = textureGrad(uSampler[4], vTexCoord, dx, dy); break;
    case 5: fragColor = textureGrad(uSampler[5], vTexCoord, dx, dy); break;
    case 6: fragColor = textureGrad(uSampler[6], vTexCoord, dx, dy); break;
    case 7: fragColor = textureGrad(uSampler[7], vTexCoord, dx, dy); break;
    default: fragColor = vec4(0.0); break;
    }
}
