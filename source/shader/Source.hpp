#pragma once

#include <GL/glew.h>

#include <filesystem>
#include <string>

namespace kelo {

/// One shader stage compiled from a GLSL file. Owns its shader object until `release`.
class Source {
public:
    /// The shader stages, valued as OpenGL's shader types so they reach glCreateShader unchanged.
    enum Categorie : GLenum {
        Vertex = GL_VERTEX_SHADER,
        Fragment = GL_FRAGMENT_SHADER,
        Geometry = GL_GEOMETRY_SHADER,
        TessControl = GL_TESS_CONTROL_SHADER,
        TessEvaluation = GL_TESS_EVALUATION_SHADER,
        Compute = GL_COMPUTE_SHADER,
    };

    /// Holds no shader.
    Source() = default;
    /// Loads `path` as a `categorie` stage; when that throws, no shader object is left behind.
    Source(const std::filesystem::path& path, Categorie categorie);
    ~Source();

    Source(const Source&) = delete; // one owner per GL name
    Source& operator=(const Source&) = delete;

    /// Deletes the held shader, then reads `path` and compiles it as a `categorie` stage. Throws
    /// std::runtime_error when the file cannot be read, and error::shader_error with the
    /// compiler's log when compilation fails, the uncompiled shader then staying held.
    void load(const std::filesystem::path& path, Categorie categorie);
    /// Deletes the held shader, then compiles `code`, the text of `path`, as a `categorie` stage;
    /// throws error::shader_error naming `path` as `load` does, and std::runtime_error "no ",
    /// the stage, " stage in this context for " and `path` when the context lacks the stage (a
    /// compute stage in WebGL2), the `Source` then staying empty.
    void compile(const std::string& code, Categorie categorie, const std::filesystem::path& path);
    /// Deletes the held shader and leaves the `Source` empty.
    void release();

    /// The text of the file at `path`. Throws std::runtime_error "Can't open : " and the path
    /// when it does not exist, "Stream fail." when it cannot be read.
    static std::string Read(const std::filesystem::path& path);

    GLuint id() const { return m_id; }
    /// The stage of the held shader; 0 when there is none.
    Categorie categorie() const { return m_categorie; }
    /// Whether a shader is held.
    bool usable() const { return m_id != 0; }

private:
    GLuint m_id = 0;
    Categorie m_categorie{};
    std::filesystem::path m_path; // the file last compiled; names compile errors
};

} // namespace kelo
