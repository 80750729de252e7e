/*
 * Emits particles whose whole flight follows from seven floats written once at birth, so nothing
 * is updated per particle afterwards. `emit` and `flow` have `born` append those floats to
 * `m_pending`, and the next `draw` uploads them into a ring of `m_capacity` slots and draws the
 * part that may still be alive. Particles are numbered by `m_born`, and number n sits in slot n %
 * `m_capacity`, both in `m_births` and in the instance buffer. Once the ring is full, each birth
 * overwrites the oldest particle.
 */
#include <kelo/engine/Particles.hpp>

#include <kelo/engine/quad_primitive.hpp>
#include <kelo/scene/Camera.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/Atlas.hpp>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <list>
#include <stdexcept>
#include <string>

namespace kelo {
namespace {

// Per particle: where it was born and its velocity then; its birth, lifetime and spin.
constexpr std::size_t Floats = 7;
constexpr std::size_t MostColours = 256;

} // namespace

Particles::Particles(const Atlas& atlas, const ParticleStyle& style, std::size_t capacity)
    : m_style(style), m_atlas(atlas.texture()), m_vertexArray(std::make_unique<VertexArray>(false)),
      m_capacity(capacity) {
    if (capacity == 0) {
        throw std::invalid_argument("particles need room for one");
    }
    if (style.colours.empty() || style.colours.size() > MostColours) {
        throw std::invalid_argument("particles need 1 to 256 colours, not " +
                                    std::to_string(style.colours.size()));
    }
    // Written as a negated comparison so that NaN is refused as well. A lifetime of 1 with a
    // spread of 1 is refused, its shortest life being 0.
    if (!(style.lifetime - std::abs(style.lifetimeSpread) > 0.0f)) {
        throw std::invalid_argument(
            "a particle's shortest life is " +
            std::to_string(style.lifetime - std::abs(style.lifetimeSpread)) + " s");
    }
    if (!atlas.contains(style.rect)) {
        throw std::out_of_range("the particles' rectangle leaves the atlas");
    }
    m_instances = std::make_unique<VerticeBuffer>(
        *m_vertexArray, std::list{layout::Vec4, layout::Vec3}, 0, EditMode::Dynamic, 1);
    m_instances->reallocate(capacity * Floats);
    m_program =
        Program::Shared(shaderDirectory() / "Particle.vert", shaderDirectory() / "Particle.frag");
    // The program must be in use while its uniforms are set. The units 0 and 1 match the two
    // `bind` calls in `draw`.
    m_program->use();
    m_program->setUniform("uAtlas", 0);
    m_program->setUniform("uGradient", 1);

    std::vector<unsigned char> colours;
    for (const glm::vec4& colour : style.colours) {
        // Rounded, not cut off: 0.25 becomes 63.75 and is stored as 64. Values outside 0 to 1 are
        // clamped first, as they would not fit a byte.
        const glm::vec4 bytes = glm::round(glm::clamp(colour, 0.0f, 1.0f) * 255.0f);
        for (int channel = 0; channel < 4; ++channel) {
            colours.push_back(static_cast<unsigned char>(bytes[channel]));
        }
    }
    m_gradient.store(static_cast<int>(style.colours.size()), 1, colours.data(), GL_RGBA);
    m_gradient.setSmoothing(true);
    // Clamped so that smoothing does not blend the first stop with the last at the ends of the
    // gradient.
    m_gradient.setWraping(Texture::Wraping::ClampToEdge, 3);

    const glm::vec2 size(static_cast<float>(atlas.width()), static_cast<float>(atlas.height()));
    // Corners as fractions of the atlas: x 64 and width 32 in an atlas 256 wide give 0.25 and
    // 0.375.
    m_rect = glm::vec4(
        glm::vec2(style.rect.x, style.rect.y) / size,
        glm::vec2(style.rect.x + style.rect.width, style.rect.y + style.rect.height) / size);
    m_births.resize(capacity);
}

float Particles::random() {
    // xorshift64*: a few cycles a number, plenty for where a spark flies.
    m_random ^= m_random >> 12;
    m_random ^= m_random << 25;
    m_random ^= m_random >> 27;
    // The top 24 bits, which a float holds exactly, scaled by 2^-24: the result runs from 0 up to,
    // but not including, 1. The state must not be zero, or it would stay zero.
    return static_cast<float>((m_random * 0x2545F4914F6CDD1DULL) >> 40) * 0x1p-24f;
}

void Particles::born(const glm::vec2& position, double seconds, float* out) {
    // The cone is centred on the direction: 90 with a cone of 60 gives angles from 60 up to 120
    // degrees.
    const float angle = glm::radians(m_style.direction + m_style.cone * (random() - 0.5f));
    const float speed = m_style.speed + m_style.speedSpread * (2.0f * random() - 1.0f);
    out[0] = position.x;
    out[1] = position.y;
    out[2] = speed * std::cos(angle);
    out[3] = speed * std::sin(angle);
    out[4] = static_cast<float>(seconds);
    out[5] = m_style.lifetime + m_style.lifetimeSpread * (2.0f * random() - 1.0f);
    out[6] = m_style.spin + m_style.spinSpread * (2.0f * random() - 1.0f);
    // The birth as the float that is uploaded, kept on this side so that `live` can search it
    // without reading the buffer back.
    m_births[m_born % m_capacity] = out[4];
    ++m_born;
}

// The pointer holds only until `m_pending` next grows or is cleared, so callers fill all `count`
// particles at once.
float* Particles::reserve(std::size_t count) {
    const std::size_t used = m_pending.size();
    m_pending.resize(used + count * Floats);
    return m_pending.data() + used;
}

void Particles::emit(const glm::vec2& position, std::size_t count, double seconds) {
    float* out = reserve(count);
    for (std::size_t i = 0; i < count; ++i, out += Floats) {
        born(position, seconds, out);
    }
}

void Particles::flow(const glm::vec2& position, float rate, double seconds) {
    // With no earlier call to measure from, or no rate, only the start of the next interval is
    // set, so a pause is not made up for by a burst.
    if (m_lastFlow < 0.0 || rate <= 0.0f) {
        m_lastFlow = seconds;
        return;
    }
    // The k-th particle of the interval is due when the carried part and the rate reach k + 1.
    const double due = m_flowCarry + (seconds - m_lastFlow) * rate;
    // With a rate of 10, a carry of 0.5 and an interval from 2.0 to 2.27, `due` is 3.2: three
    // births, at 2.05, 2.15 and 2.25, and 0.2 carried on.
    const auto count = static_cast<std::size_t>(std::max(0.0, std::floor(due)));
    float* out = reserve(count);
    for (std::size_t k = 0; k < count; ++k, out += Floats) {
        born(position, m_lastFlow + (static_cast<double>(k) + 1.0 - m_flowCarry) / rate, out);
    }
    m_flowCarry = due - static_cast<double>(count);
    m_lastFlow = seconds;
}

std::size_t Particles::live() const {
    const std::size_t held = std::min(m_born, m_capacity);
    // Measured by the longest life the style allows, so the count may include particles whose own
    // shorter life is over.
    const auto oldest =
        static_cast<float>(m_now - m_style.lifetime - std::abs(m_style.lifetimeSpread));
    // Births rise with the particle number: find the first that can still be alive.
    std::size_t low = m_born - held;
    std::size_t high = m_born;
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (m_births[middle % m_capacity] < oldest) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return m_born - low;
}

void Particles::upload() const {
    // Only the newest capacity's worth can still be in the ring.
    const std::size_t first = std::max(m_uploadedBorn, m_born - std::min(m_born, m_capacity));
    // `m_pending` starts at number `m_uploadedBorn`. With a capacity of 100, 90 uploaded and 250
    // born, `first` is 150 and 60 pending particles are skipped; the loop then writes 50 to slots
    // 50 to 99 and 50 to slots 0 to 49.
    const std::size_t skipped = first - m_uploadedBorn;
    for (std::size_t n = first; n < m_born;) {
        const std::size_t slot = n % m_capacity;
        const std::size_t count = std::min(m_born - n, m_capacity - slot);
        m_instances->write(slot * Floats, m_pending.data() + (n - first + skipped) * Floats,
                           count * Floats);
        n += count;
    }
    m_pending.clear();
    m_uploadedBorn = m_born;
}

void Particles::drawRange(std::size_t first, std::size_t last) const {
    // The draw call has no argument for a first instance, so the attributes are pointed at it
    // instead.
    m_instances->point(first);
    glDrawArraysInstanced(quad_primitive(), 0, 4, static_cast<GLsizei>(last - first));
}

void Particles::draw(const Window& /*window*/, const Camera& camera,
                     const std::vector<std::reference_wrapper<const Texture>>& /*textures*/) const {
    if (m_uploadedBorn != m_born) {
        upload();
    }
    const std::size_t count = live();
    if (count == 0) {
        return;
    }
    const Program& program = *m_program;
    program.use();
    // Set at each draw, because the program may be shared and still hold another group's values.
    program.setUniform("uProj", camera.projection());
    program.setUniform("uView", camera.view());
    program.setUniform("uTime", static_cast<float>(m_now));
    program.setUniform("uAcceleration", m_style.acceleration);
    program.setUniform("uSizes", glm::vec2(m_style.sizeAtBirth, m_style.sizeAtDeath));
    program.setUniform("uRect", m_rect);
    program.setUniform("uStops", static_cast<float>(m_style.colours.size()));
    m_atlas.bind(0);
    m_gradient.bind(1);
    m_vertexArray->bind();
    // The live particles may wrap round the ring: with a capacity of 100, 250 born and 80 live,
    // `first` is 70 and `end` 150, drawn as slots 70 to 99 and then 0 to 49, oldest first.
    const std::size_t first = (m_born - count) % m_capacity;
    const std::size_t end = first + count;
    drawRange(first, std::min(end, m_capacity));
    if (end > m_capacity) {
        drawRange(0, end - m_capacity);
    }
}

} // namespace kelo
