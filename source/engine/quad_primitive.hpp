#pragma once

#include <kelo/engine/Primitived.hpp>

namespace kelo {

/// The primitive that draws four vertices, given in order round a quadrilateral, as that
/// quadrilateral on the current context: `Quadrilaterals` where the context has GL_QUADS,
/// `TriangleFan` where it has not (a core profile, or a forward-compatible context). Asked of
/// OpenGL once per context, by its `Context`; every group that draws quadrilaterals takes its mode
/// from here.
Primitive_t quad_primitive();

} // namespace kelo
