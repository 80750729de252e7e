/*
 * Builds OpenGL programs from compiled stages and sends uniforms to them. `attach` records a stage
 * as a bit, and `link` requires the vertex and fragment bits, then fills the table of locations
 * that the setters read, so every name throws until a link has succeeded. `Shared` runs this
 * sequence for a pair of files and caches the outcome in the current context under their two
 * texts. The cache holds programs weakly, so the callers alone keep them alive.
 */
#include <kelo/shader/Program.hpp>

#include <kelo/platform/Context.hpp>
#include <kelo/platform/shader_error.hpp>

#include <glm/gtc/type_ptr.hpp>

#include <stdexcept>
#include <string_view>
#include <utility>

namespace kelo {
namespace {

// Each stage owns one bit of `m_stages`: vertex and fragment together give 1 | 2 = 3, the least
// that `complete` accepts.
constexpr std::uint8_t VertexBit = 1;
constexpr std::uint8_t FragmentBit = 2;

GLsizei count(std::size_t size) {
    return static_cast<GLsizei>(size);
}

/// Sends a uniform array with `send(location, count)` unless it is empty: the name is checked
/// either way, but a browser takes a count of 0 for the whole of its memory.
template <typename Send>
void sendArray(GLint location, std::size_t size, Send send) {
    if (size > 0) {
        send(location, count(size));
    }
}

/// The first float of a vector of GLM values; null when it is empty.
template <typename Value>
const float* floats(const std::vector<Value>& values) {
    // GLM vectors and matrices are plain runs of floats, so a pointer to the first one reaches the
    // whole array: three vec2 are six floats in a row.
    return values.empty() ? nullptr : glm::value_ptr(values.front());
}

/// The referenced matrices side by side, as OpenGL reads an array.
template <typename References>
std::vector<glm::mat4> gather(const References& references) {
    std::vector<glm::mat4> matrices;
    matrices.reserve(references.size());
    for (const glm::mat4& matrix : references) {
        // Copied because glUniformMatrix4fv reads one contiguous block, while the referenced
        // matrices may lie anywhere.
        matrices.push_back(matrix);
    }
    return matrices;
}

} // namespace

std::shared_ptr<const Program> Program::Shared(const std::filesystem::path& vertex,
                                               const std::filesystem::path& fragment) {
    Context& context = Context::Current();
    // The vertex file first, as the stages are compiled.
    std::pair<std::string, std::string> texts;
    // The texts are the key, not the paths, so a file edited between two calls leads to a new
    // program while holders of the old one keep theirs.
    texts.first = Source::Read(vertex);
    texts.second = Source::Read(fragment);
    Context::Programs& programs = context.programs();
    // An entry leaves with its program, so a found one is alive.
    if (const auto found = programs.find(texts); found != programs.end()) {
        return std::static_pointer_cast<const Program>(found->second.lock());
    }
    // Nothing is cached until linking succeeds: when a step below throws, the sources and the
    // unique_ptr delete their GL objects, and the next call starts afresh.
    Source vertexStage;
    vertexStage.compile(texts.first, Source::Vertex, vertex);
    Source fragmentStage;
    fragmentStage.compile(texts.second, Source::Fragment, fragment);
    auto program = std::make_unique<Program>();
    program->attach(vertexStage);
    program->attach(fragmentStage);
    program->link();
    // Both shaders are still attached, so OpenGL only marks them for deletion here and frees them
    // along with the program.
    vertexStage.release();
    fragmentStage.release();
    // The entry goes in with an empty weak_ptr because the deleter needs its iterator, which must
    // stay valid while other entries come and go. The deleter removes the entry before deleting
    // the program, so no lookup finds a dead one. It keeps a reference to the context, which must
    // therefore outlive every holder.
    const auto entry = programs.emplace(std::move(texts), std::weak_ptr<const Program>()).first;
    std::shared_ptr<const Program> shared(program.release(),
                                          [&context, entry](const Program* last) {
                                              context.programs().erase(entry);
                                              delete last;
                                          });
    entry->second = shared;
    return shared;
}

Program::Program() : m_context(&Context::Current()) {
    m_identifier = glCreateProgram();
}

Program::~Program() {
    // Another context may be current by the time the program dies, and the same number could name
    // a different object there.
    const Context::Scope scope(*m_context);
    glDeleteProgram(m_identifier);
}

std::uint8_t Program::Categorie(Source::Categorie categorie) {
    switch (categorie) {
    case Source::Vertex:
        return VertexBit;
    case Source::Fragment:
        return FragmentBit;
    case Source::Geometry:
        return 4;
    case Source::TessControl:
        return 8;
    case Source::TessEvaluation:
        return 16;
    case Source::Compute:
        return 32;
    }
    // Reached by a value outside the enumeration, such as the 0 of an empty `Source`; it sets or
    // clears no bit.
    return 0;
}

void Program::attach(const Source& source) {
    if (!source.usable()) {
        return;
    }
    glAttachShader(m_identifier, source.id());
    m_stages |= Categorie(source.categorie());
}

void Program::dettach(const Source& source) {
    // `source` must still hold its shader: after `release` its id and stage are both 0, so the
    // shader would stay attached and its bit set.
    glDetachShader(m_identifier, source.id());
    // Detaching the fragment stage from 3 computes 3 & ~2 = 1, which `complete` refuses.
    m_stages &= static_cast<std::uint8_t>(~Categorie(source.categorie()));
    m_usable = complete();
}

void Program::link(const std::filesystem::path* file) {
    // Checked before OpenGL is asked to link. With both stages missing, the message names the
    // vertex one.
    m_usable = complete();
    if (!m_usable) {
        throw error::shader_error((m_stages & VertexBit)
                                      ? "Missing Fragment Source attached to Program"
                                      : "Missing Vertex Source attached to Program",
                                  nullptr);
    }
    glLinkProgram(m_identifier);

    GLint linked = GL_FALSE;
    glGetProgramiv(m_identifier, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) {
        // Keeps `use` from making a program current that failed to link.
        m_usable = false;
        char log[512] = {};
        glGetProgramInfoLog(m_identifier, sizeof log, nullptr, log);
        throw error::shader_error(log, file);
    }

    GLint uniforms = 0;
    glGetProgramiv(m_identifier, GL_ACTIVE_UNIFORMS, &uniforms);
    // The index only enumerates the active uniforms; it is not the location the setters need, so
    // that is asked for by name.
    for (GLuint index = 0; index < static_cast<GLuint>(uniforms); ++index) {
        char name[64] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(m_identifier, index, sizeof name, &length, &size, &type, name);
        const GLint location = glGetUniformLocation(m_identifier, name);
        // An array arrives as its element 0; callers name it without the suffix.
        const std::string_view full(name, static_cast<std::size_t>(length));
        // `lights[0]` is stored as `lights`; a name without a bracket is kept whole, since `find`
        // then returns npos. A member of a uniform block has no location and is recorded as -1:
        // setting it passes the name check, and OpenGL ignores the call.
        m_locations[std::string(full.substr(0, full.find('[')))] =
            static_cast<unsigned int>(location);
    }
}

void Program::use() const {
    if (m_usable) {
        glUseProgram(m_identifier);
    }
}

void Program::kill() {
    const Context::Scope scope(*m_context);
    // The new object starts without stages, so `attach` and `link` must run again before `use` has
    // an effect. If the old one is in use, OpenGL keeps it until another program takes its place.
    m_usable = false;
    m_stages = 0;
    glDeleteProgram(m_identifier);
    m_identifier = glCreateProgram();
}

bool Program::complete() const {
    return (m_stages & VertexBit) && (m_stages & FragmentBit);
}

GLint Program::location(const std::string& name) const {
    const auto found = m_locations.find(name);
    if (found == m_locations.end()) {
        throw std::out_of_range("The shader program has no uniform \"" + name + "\".");
    }
    return static_cast<GLint>(found->second);
}

void Program::setUniform(const std::string& name, int value) const {
    // Samplers are set through this overload too, as OpenGL takes their texture unit as a signed
    // integer.
    glUniform1i(location(name), value);
}

void Program::setUniform(const std::string& name, unsigned int value) const {
    glUniform1ui(location(name), value);
}

void Program::setUniform(const std::string& name, float value) const {
    glUniform1f(location(name), value);
}

void Program::setUniform(const std::string& name, double value) const {
    // Fits only a uniform declared `double` in GLSL. A literal such as 1.0 selects this overload,
    // so a `float` uniform needs 1.0f.
    glUniform1d(location(name), value);
}

void Program::setUniform(const std::string& name, char value) const {
    setUniform(name, static_cast<int>(value));
}

void Program::setUniform(const std::string& name, const glm::mat4& value) const {
    // GL_FALSE means no transposition: GLM stores matrices by columns, as OpenGL expects.
    glUniformMatrix4fv(location(name), 1, GL_FALSE, glm::value_ptr(value));
}

void Program::setUniform(const std::string& name, const glm::vec2& value) const {
    glUniform2f(location(name), value.x, value.y);
}

void Program::setUniform(const std::string& name, const glm::vec3& value) const {
    glUniform3f(location(name), value.x, value.y, value.z);
}

void Program::setUniform(const std::string& name, const glm::uvec3& value) const {
    glUniform3ui(location(name), value.x, value.y, value.z);
}

void Program::setUniform(const std::string& name, const glm::ivec3& value) const {
    glUniform3i(location(name), value.x, value.y, value.z);
}

void Program::setUniform(const std::string& name, const glm::vec4& value) const {
    glUniform4f(location(name), value.x, value.y, value.z, value.w);
}

void Program::setUniform(const std::string& name, const std::vector<int>& values) const {
    // `location` runs before `sendArray` is entered, so an unknown name throws even for an empty
    // vector.
    sendArray(location(name), values.size(),
              [&](GLint at, GLsizei size) { glUniform1iv(at, size, values.data()); });
}

void Program::setUniform(const std::string& name, const std::vector<unsigned int>& values) const {
    sendArray(location(name), values.size(),
              [&](GLint at, GLsizei size) { glUniform1uiv(at, size, values.data()); });
}

void Program::setUniform(const std::string& name, const std::vector<float>& values) const {
    sendArray(location(name), values.size(),
              [&](GLint at, GLsizei size) { glUniform1fv(at, size, values.data()); });
}

void Program::setUniform(const std::string& name, const std::vector<glm::vec2>& values) const {
    sendArray(location(name), values.size(),
              [&](GLint at, GLsizei size) { glUniform2fv(at, size, floats(values)); });
}

void Program::setUniform(const std::string& name, const std::vector<glm::vec4>& values) const {
    sendArray(location(name), values.size(),
              [&](GLint at, GLsizei size) { glUniform4fv(at, size, floats(values)); });
}

void Program::setUniform(const std::string& name, const std::vector<glm::mat4>& values) const {
    sendArray(location(name), values.size(), [&](GLint at, GLsizei size) {
        glUniformMatrix4fv(at, size, GL_FALSE, floats(values));
    });
}

void Program::setUniform(const std::string& name,
                         const std::vector<std::reference_wrapper<const glm::mat4>>& values) const {
    setUniform(name, gather(values));
}

void Program::setUniform(const std::string& name,
                         const std::set<std::reference_wrapper<const glm::mat4>>& values) const {
    // The array follows the order of the set, not the order of insertion, so the index of a matrix
    // can shift when another is added.
    setUniform(name, gather(values));
}

} // namespace kelo
