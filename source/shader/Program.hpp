#pragma once

#include <kelo/shader/Source.hpp>

#include <GL/glew.h>
#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kelo {

class Context;

/// A linked shader program. It keeps the location of every active uniform by name, so that
/// `setUniform` costs one hash lookup and one OpenGL call.
class Program {
public:
    /// An empty program on the current context; throws std::logic_error unless one is current.
    Program();
    /// Deletes the program on the context that made it.
    virtual ~Program();

    Program(const Program&) = delete; // one owner per GL name
    Program& operator=(const Program&) = delete;

    /// The program linked from the vertex and fragment files at these paths, shared by every
    /// caller on the current context whose two files hold the same text: linked at the first
    /// request on that context, deleted when its last holder lets go. Both files are read at every
    /// call, so a missing, unreadable or broken one throws as `Source` and `link` do.
    static std::shared_ptr<const Program> Shared(const std::filesystem::path& vertex,
                                                 const std::filesystem::path& fragment);

    /// The bit that stands for `categorie` in the attached stages; 0 for a value that is no stage.
    static std::uint8_t Categorie(Source::Categorie categorie);

    /// Attaches a compiled source; an empty one is ignored.
    void attach(const Source& source);
    /// Detaches `source`; the program stays usable exactly when a vertex and a fragment stage
    /// remain attached, without linking again.
    void dettach(const Source& source);
    /// Links the attached stages and records the active uniforms, an array under its bare name.
    /// Throws error::shader_error when the vertex or fragment stage is missing or linking fails,
    /// naming `file` when given.
    void link(const std::filesystem::path* file = nullptr);
    /// Makes the program current once it is usable; does nothing before.
    virtual void use() const;
    /// Replaces the program object by a new, empty one on the same context; the uniform table is
    /// kept.
    void kill();

    /// Whether the linked program has an active uniform `name` (an array by its bare name).
    bool has(const std::string& name) const { return m_locations.contains(name); }

    /// Sets a uniform of the program in use (call `use` first). A name that is not in the table
    /// throws std::out_of_range, whose message names it, and nothing reaches OpenGL. Containers
    /// fill an array from its element 0 in one call.
    void setUniform(const std::string& name, int value) const;
    void setUniform(const std::string& name, unsigned int value) const;
    void setUniform(const std::string& name, float value) const;
    void setUniform(const std::string& name, double value) const;
    void setUniform(const std::string& name, char value) const;
    void setUniform(const std::string& name, const glm::mat4& value) const;
    void setUniform(const std::string& name, const glm::vec2& value) const;
    void setUniform(const std::string& name, const glm::vec3& value) const;
    void setUniform(const std::string& name, const glm::uvec3& value) const;
    void setUniform(const std::string& name, const glm::ivec3& value) const;
    void setUniform(const std::string& name, const glm::vec4& value) const;
    void setUniform(const std::string& name, const std::vector<int>& values) const;
    void setUniform(const std::string& name, const std::vector<unsigned int>& values) const;
    void setUniform(const std::string& name, const std::vector<float>& values) const;
    void setUniform(const std::string& name, const std::vector<glm::vec2>& values) const;
    void setUniform(const std::string& name, const std::vector<glm::vec4>& values) const;
    void setUniform(const std::string& name, const std::vector<glm::mat4>& values) const;
    void setUniform(const std::string& name,
                    const std::vector<std::reference_wrapper<const glm::mat4>>& values) const;
    void setUniform(const std::string& name,
                    const std::set<std::reference_wrapper<const glm::mat4>>& values) const;

private:
    /// Whether a vertex and a fragment stage are attached.
    bool complete() const;
    /// The location recorded for `name`, as OpenGL takes it.
    GLint location(const std::string& name) const;

    const Context* m_context; // the context that made the program, which deletes it
    GLuint m_identifier = 0;
    bool m_usable = false;
    std::uint8_t m_stages = 0;
    // Locations keep their bit pattern, so an unused -1 reaches OpenGL as -1 again.
    std::unordered_map<std::string, unsigned int> m_locations;
};

} // namespace kelo
