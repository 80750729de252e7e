/*
 * Reads GLSL text from disk and compiles it into a shader object owned by the `Source`. `load`
 * chains `Read` and `compile`, while a caller that already has the text calls `compile` directly.
 * Both drop the shader held before, so a `Source` holds one at most.
 */
#include <kelo/shader/Source.hpp>

#include <kelo/platform/Window.hpp>
#include <kelo/platform/shader_error.hpp>
#include <kelo/shader/es_source.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace kelo {
namespace {

std::string stageName(Source::Categorie categorie) {
    switch (categorie) {
    case Source::Vertex:
        return "vertex";
    case Source::Fragment:
        return "fragment";
    case Source::Geometry:
        return "geometry";
    case Source::TessControl:
        return "tessellation control";
    case Source::TessEvaluation:
        return "tessellation evaluation";
    case Source::Compute:
        return "compute";
    }
    return std::to_string(categorie);
}

} // namespace

Source::Source(const std::filesystem::path& path, Categorie categorie) : m_categorie(categorie) {
    Window::RequireContext();
    try {
        load(path, categorie);
    } catch (...) {
        // The caller never gets this object, so nobody else could delete its shader.
        release();
        throw;
    }
}

Source::~Source() {
    // OpenGL ignores the name 0, so an empty or released `Source` needs no test.
    glDeleteShader(m_id);
}

void Source::load(const std::filesystem::path& path, Categorie categorie) {
    if (m_id != 0) {
        // Released before the file is read: when `Read` throws, the `Source` is left empty rather
        // than holding the former shader.
        release();
    }
    compile(Read(path), categorie, path);
}

void Source::compile(const std::string& code, Categorie categorie,
                     const std::filesystem::path& path) {
    if (m_id != 0) {
        release();
    }
    m_path = path;
    m_id = glCreateShader(categorie);
#ifdef __EMSCRIPTEN__
    // WebGL names even a shader it could not make; the name holds nothing and cannot be deleted.
    if (m_id != 0 && glIsShader(m_id) == GL_FALSE) {
        m_id = 0;
    }
#endif
    if (m_id == 0) {
        throw std::runtime_error("no " + stageName(categorie) + " stage in this context for " +
                                 path.string());
    }
    // Set only once a shader exists, so a refused stage leaves the 0 of an empty `Source`.
    m_categorie = categorie;
#ifdef __EMSCRIPTEN__
    const std::string text = es_source(code);
    const char* const data = text.c_str();
#else
    const char* const data = code.c_str();
#endif
    // The null lengths make OpenGL read up to the terminating zero. It copies the text, so `data`
    // need not outlive this call.
    glShaderSource(m_id, 1, &data, nullptr);
    glCompileShader(m_id);

    GLint compiled = GL_FALSE;
    glGetShaderiv(m_id, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        char log[512] = {};
        glGetShaderInfoLog(m_id, sizeof log, nullptr, log);
        throw error::shader_error(log, &m_path);
    }
}

std::string Source::Read(const std::filesystem::path& path) {
#ifdef __EMSCRIPTEN__
    // A shader that WebGL2 cannot take as it is has a twin written for it in the folder's es/.
    const std::filesystem::path twin = path.parent_path() / "es" / path.filename();
    const std::filesystem::path& file = std::filesystem::exists(twin) ? twin : path;
#else
    const std::filesystem::path& file = path;
#endif
    if (!std::filesystem::exists(file)) {
        throw std::runtime_error("Can't open : " + file.string());
    }
    std::ifstream stream(file, std::ios::in);
    if (stream.fail()) {
        throw std::runtime_error("Stream fail.");
    }
    std::stringstream text;
    // An empty file inserts nothing and sets the fail bit of `text`, which is not tested: the
    // result is an empty string.
    text << stream.rdbuf();
    return text.str();
}

void Source::release() {
    // A shader attached to a program survives this until it is detached or the program is deleted.
    glDeleteShader(m_id);
    m_id = 0;
    m_categorie = {};
}

} // namespace kelo
