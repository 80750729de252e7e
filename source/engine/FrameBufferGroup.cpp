/*
 * Lays a list of layer textures over the bound framebuffer with one quad. The constructor fills
 * the quad and fetches two programs that share a vertex shader; draw picks one by the number of
 * textures, binds each texture to the unit matching its position, and issues a single draw call.
 */
#include <kelo/engine/FrameBufferGroup.hpp>

#include <kelo/engine/Plane.hpp>
#include <kelo/engine/array_generator.hpp>
#include <kelo/engine/quad_primitive.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/Texture.hpp>

namespace kelo {

FrameBufferGroup::FrameBufferGroup()
    : m_quad(std::make_unique<Mesh>(Plane::Layout(), Plane::Vertices().size(), EditMode::Static)),
      m_program(Program::Shared(shaderDirectory() / "FrameBuffer-Instanced.vert",
                                shaderDirectory() / "FrameBuffer-Instanced.frag")),
      m_single(Program::Shared(shaderDirectory() / "FrameBuffer-Instanced.vert",
                               shaderDirectory() / "FrameBuffer-Single.frag")) {
    m_quad->buffer << Plane::Vertices();
}

void FrameBufferGroup::draw(
    const Window&, const Camera&,
    const std::vector<std::reference_wrapper<const Texture>>& textures) const {
    // Anything but exactly one texture takes the general program, which is told the count; an
    // empty list goes there too, with a count of 0.
    const bool single = textures.size() == 1;
    (single ? m_single : m_program)->use();
    m_quad->array.bind();
    for (unsigned int unit = 0; unit < textures.size(); ++unit) {
        textures[unit].get().bind(unit);
    }
    if (!single) {
        // Built on the first draw that needs it and then reused, as the sampler units stay the
        // same.
        static const std::vector<int> uSampler = array_generator<int, 32>();
        m_program->setUniform("uSampler", uSampler);
        m_program->setUniform("uTexturesCount", static_cast<unsigned int>(textures.size()));
    }
    glDrawArrays(quad_primitive(), 0, static_cast<GLsizei>(m_quad->buffer.vertices()));
}

} // namespace kelo
