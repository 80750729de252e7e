/*
 * Chooses the four-vertex draw mode from what the current context supports.
 */
#include <kelo/engine/quad_primitive.hpp>

#include <kelo/platform/Context.hpp>

namespace kelo {

Primitive_t quad_primitive() {
    return Context::Current().hasQuads() ? Quadrilaterals : TriangleFan;
}

} // namespace kelo
