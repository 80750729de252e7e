#pragma once

#include <GL/glew.h>

namespace kelo {

/// Primitive modes, valued by their OpenGL mode numbers so they reach the draw calls unchanged.
enum Primitive_t : GLenum {
    Quadrilaterals = GL_QUADS,
    TriangleFan = GL_TRIANGLE_FAN,
};

/// Names the primitive mode `P` of a geometry.
template <Primitive_t P>
class Primitived {
public:
    static constexpr Primitive_t Primitive() { return P; }
};

} // namespace kelo
