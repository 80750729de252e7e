/*
 * Compiles a chain of fragment programs over one shared vertex shader and runs it on a layer's
 * picture in two steps. First prepare fixes the time and size for the frame and runs the passes
 * before the last into two alternating targets; then finish draws the last pass into whatever
 * framebuffer the caller has bound since. Both go through run, which binds the textures, sets the
 * uniforms and draws, so finish depends on the targets, time and size that prepare left.
 */
#include <kelo/engine/Effect.hpp>

#include <kelo/engine/RenderTarget.hpp>
#include <kelo/shader/Source.hpp>
#include <kelo/shader/shader_directory.hpp>
#include <kelo/texture/Texture.hpp>

#include <algorithm>
#include <stdexcept>

namespace kelo {
namespace {

// What every effect source is compiled after: the version the engine's contexts all take, then
// the file's own line numbers.
constexpr const char* Prefix = "#version 330 core\n#line 1\n";

// uInput, uLayer, then the layers below.
constexpr unsigned int InputUnit = 0;
constexpr unsigned int LayerUnit = 1;
constexpr unsigned int BelowUnit = 2;

// Units 2 to 9, one for each element of uBelow; built once, since they never change.
const std::vector<int>& belowUnits() {
    static const std::vector<int> units = [] {
        std::vector<int> made;
        for (std::size_t i = 0; i < Effect::MaxBelow; ++i) {
            made.push_back(static_cast<int>(BelowUnit + i));
        }
        return made;
    }();
    return units;
}

} // namespace

Effect::Effect(const std::filesystem::path& pass)
    : Effect(std::vector<std::filesystem::path>{pass}) {}

Effect::Effect(const std::vector<std::filesystem::path>& passes) {
    if (passes.empty()) {
        throw std::invalid_argument("an effect needs at least one pass");
    }
    const std::filesystem::path vertexFile = shaderDirectory() / "Effect.vert";
    const std::string vertexText = Prefix + Source::Read(vertexFile);
    std::vector<std::string> texts;
    texts.reserve(passes.size());
    for (const std::filesystem::path& file : passes) {
        // Reading comes before compiling, so an unreadable file throws before any shader is made.
        texts.push_back(Prefix + Source::Read(file));
    }
    Source vertex;
    vertex.compile(vertexText, Source::Vertex, vertexFile);
    m_passes.reserve(passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i) {
        Source fragment;
        fragment.compile(texts[i], Source::Fragment, passes[i]);
        auto program = std::make_unique<Program>();
        program->attach(vertex);
        program->attach(fragment);
        program->link(&passes[i]);
        m_passes.push_back(std::move(program));
    }
}

void Effect::prepare(const Texture& picture,
                     std::span<const std::reference_wrapper<const Texture>> below) const {
    m_time = m_fixedTime
                 ? *m_fixedTime
                 : std::chrono::duration<float>(std::chrono::steady_clock::now() - m_start).count();
    const int width = picture.width();
    const int height = picture.height();
    m_size = glm::vec2(width, height);
    const Texture* input = &picture;
    // Written as i + 1 to leave out the last pass: a single-pass effect skips the loop and needs
    // no target.
    for (std::size_t i = 0; i + 1 < m_passes.size(); ++i) {
        // Alternating keeps a pass from sampling the target it draws into. Four passes write
        // targets 0, 1, 0 here, and the last reads target 0.
        std::unique_ptr<FrameBuffer>& target = m_targets[i % 2];
        if (!target || target->texture().width() != width || target->texture().height() != height) {
            target = std::make_unique<FrameBuffer>(static_cast<unsigned int>(width),
                                                   static_cast<unsigned int>(height),
                                                   FrameBuffer::Format::Bgra);
        }
        // Every pixel is written: neither a clear nor blending is needed.
        target->bind();
        glViewport(0, 0, width, height);
        glDisable(GL_BLEND);
        run(*m_passes[i], *input, picture, below);
        input = &target->texture();
    }
}

void Effect::finish(const Texture& picture,
                    std::span<const std::reference_wrapper<const Texture>> below) const {
    const std::size_t last = m_passes.size() - 1;
    // Picks the target prepare wrote last: with three passes, last is 2 and (2 - 1) % 2 gives
    // target 1, written at i = 1.
    const Texture& input = last == 0 ? picture : m_targets[(last - 1) % 2]->texture();
    // The output is already multiplied by its alpha, so the source factor is one; multiplying
    // again would darken translucent edges.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    run(*m_passes[last], input, picture, below);
    RenderTarget::Blend();
}

void Effect::run(const Program& program, const Texture& input, const Texture& picture,
                 std::span<const std::reference_wrapper<const Texture>> below) const {
    program.use();
    input.bind(InputUnit);
    picture.bind(LayerUnit);
    const std::size_t seen = std::min(below.size(), MaxBelow);
    for (std::size_t i = 0; i < seen; ++i) {
        // The list runs lowest first, so it is read from its end. With 10 pictures, below[9] goes
        // to unit 2 and below[2] to unit 9, while the lowest two are left out.
        below[below.size() - 1 - i].get().bind(BelowUnit + static_cast<unsigned int>(i));
    }
    // A pass need not declare these uniforms, and a linker may drop unused ones, so each is looked
    // up before it is set.
    if (program.has("uInput")) {
        program.setUniform("uInput", static_cast<int>(InputUnit));
    }
    if (program.has("uLayer")) {
        program.setUniform("uLayer", static_cast<int>(LayerUnit));
    }
    if (program.has("uBelow")) {
        // The array names eight units whatever the count; those past uBelowCount keep earlier
        // bindings, so a pass must stop at the count.
        program.setUniform("uBelow", belowUnits());
    }
    if (program.has("uBelowCount")) {
        program.setUniform("uBelowCount", static_cast<int>(seen));
    }
    if (program.has("uSize")) {
        program.setUniform("uSize", m_size);
    }
    if (program.has("uTime")) {
        program.setUniform("uTime", m_time);
    }
    m_quad->bind();
    // Four vertices in a strip make the two triangles of the quad.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

} // namespace kelo
