#pragma once

#include <GL/glew.h>

namespace kelo {

/// The usage hint a buffer hands to glBufferData.
enum class EditMode : GLenum {
    Static = GL_STATIC_DRAW,
    Dynamic = GL_DYNAMIC_DRAW, ///< rewritten in parts between draws
};

} // namespace kelo
