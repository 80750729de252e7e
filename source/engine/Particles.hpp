#pragma once

#include <kelo/buffer/VertexArray.hpp>
#include <kelo/buffer/VerticeBuffer.hpp>
#include <kelo/engine/DrawGroup.hpp>
#include <kelo/engine/ParticleStyle.hpp>
#include <kelo/shader/Program.hpp>
#include <kelo/texture/Texture.hpp>

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelo {

class Atlas;

/// Particles of one style in a ring of instances that stays on the GPU: each is uploaded once, at
/// birth, with its place, velocity, lifetime and spin, and the vertex stage computes where it is,
/// how large, turned and tinted, from its age alone (p0 + v t + a t² / 2). Live particles upload
/// nothing; a full ring reuses the oldest particle's place. Draws in one instanced call over the
/// live part of the ring, with the opaque white tint's blend of the other groups.
class Particles final : public DrawGroup {
public:
    /// Room for `capacity` particles showing `style.rect` of `atlas`, whose texture it keeps.
    /// Throws std::invalid_argument for no room, no colour or over 256 colours, or a lifetime
    /// that is not above 0 at its shortest, and std::out_of_range for a rectangle outside the
    /// atlas.
    Particles(const Atlas& atlas, const ParticleStyle& style, std::size_t capacity);

    Particles(const Particles&) = delete;
    Particles& operator=(const Particles&) = delete;
    Particles(Particles&&) noexcept = default;
    Particles& operator=(Particles&&) noexcept = default;
    ~Particles() = default;

    /// Bursts `count` particles from `position` at `seconds` on the group's clock; times must
    /// not go back. Costs a few random numbers and 28 bytes a particle, nothing of OpenGL.
    void emit(const glm::vec2& position, std::size_t count, double seconds);
    /// Emits at `rate` particles a second from `position` over the time from the last `flow` (or
    /// from `seconds` itself, the first time) to `seconds`, each at its own moment of it.
    void flow(const glm::vec2& position, float rate, double seconds);
    /// The time the next draws show, on the group's clock.
    void setTime(double seconds) { m_now = seconds; }

    /// The particles that are alive at the group's time, those of the ring born within the
    /// longest lifetime before it included (a few of which may have died).
    std::size_t live() const;
    std::size_t capacity() const { return m_capacity; }

    /// Uploads the particles born since the last draw, then draws the live ones at the group's
    /// time into the bound framebuffer. Leaves its vertex array, program and textures bound.
    void draw(const Window& window, const Camera& camera,
              const std::vector<std::reference_wrapper<const Texture>>& textures) const override;

private:
    /// The ring's slot of the particle born `age` particles before the newest.
    std::size_t slot(std::size_t age) const;
    void upload() const;
    void drawRange(std::size_t first, std::size_t last) const;
    /// Room for `count` particles more in the staging.
    float* reserve(std::size_t count);
    /// Draws a particle's values into `out` and takes it into the ring.
    void born(const glm::vec2& position, double seconds, float* out);
    float random();

    ParticleStyle m_style;
    Texture m_atlas;
    Texture m_gradient{1, GL_TEXTURE_2D};
    std::unique_ptr<VertexArray> m_vertexArray;
    std::unique_ptr<VerticeBuffer> m_instances;
    std::shared_ptr<const Program> m_program;
    glm::vec4 m_rect{0.0f}; // texture coordinates of the picture's corners

    std::size_t m_capacity = 0;
    std::size_t m_born = 0;                 // every particle emitted so far
    mutable std::size_t m_uploadedBorn = 0; // of which the draws have uploaded
    std::vector<float> m_births;            // seconds, by slot: what `live` searches
    mutable std::vector<float> m_pending;   // born since the last draw, 7 floats each
    double m_now = 0.0;
    double m_lastFlow = -1.0;
    double m_flowCarry = 0.0; // the part of a particle the last flow left
    std::uint64_t m_random = 0x9e3779b97f4a7c15ULL;
};

} // namespace kelo
