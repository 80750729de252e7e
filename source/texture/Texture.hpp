#pragma once

#include <GL/glew.h>

#include <array>
#include <compare>
#include <filesystem>
#include <memory>

namespace kelo {

class TextureBuffer;

/// A handle on one OpenGL texture and the unit, its slot, it binds to. Copies share the texture
/// object, which the last copy to go deletes.
class Texture {
public:
    /// OpenGL wrap modes.
    enum class Wraping : GLint {
        ClampToEdge = GL_CLAMP_TO_EDGE,
        ClampToBorder = GL_CLAMP_TO_BORDER,
    };

    /// Creates a texture object, yet without storage.
    Texture(unsigned int slot, unsigned int target);
    /// A 2D texture holding the picture at `path`, bottom row first.
    Texture(const std::filesystem::path& path, unsigned int slot);

    /// The OpenGL name; 0 once moved from.
    GLuint identifier() const { return m_name ? *m_name : 0; }
    bool valid() const { return identifier() != 0; }

    /// Makes the texture's slot the active unit and binds the texture there.
    void bind() const;
    /// Records `slot` as the texture's slot, then binds it there.
    void bind(unsigned int slot) const;
    /// Records `slot` for later binds; no OpenGL call.
    void changeSlot(unsigned int slot) { m_slot = slot; }

    /// The level-0 size; 0 without a name. Binds the texture on the active unit.
    int width() const;
    int height() const;

    /// Binds the texture, then sets `mode` on each axis selected by `axes`: 1 S, 2 T, 4 R.
    void setWraping(Wraping mode, unsigned int axes);
    /// Binds the texture, then filters linearly when `smooth`, else takes the nearest texel.
    void setSmoothing(bool smooth);

    /// Uploads tightly packed rows (or only allocates, for null `data`) into a fresh texture
    /// object, with mipmaps, clamp-to-border wrapping and nearest filtering. Copies that shared
    /// the former object keep it.
    void store(int width, int height, const unsigned char* data, unsigned int format);
    /// Uploads tightly packed rows of four floats a texel into a fresh texture object, kept as
    /// they are for `texelFetch`: 32-bit floats, no mipmaps, nearest filtering.
    void store(int width, int height, const float* data);
    /// Uploads a decoded picture in colour, grey as `TextureBuffer::expanded` spreads it; throws
    /// std::runtime_error for an empty one, before any OpenGL call.
    void store(const TextureBuffer& buffer);

    /// Textures compare by OpenGL name alone.
    bool operator==(const Texture& other) const { return identifier() == other.identifier(); }
    std::strong_ordering operator<=>(const Texture& other) const {
        return identifier() <=> other.identifier();
    }

    /// Unbinds `target` on the active unit.
    static void Unbind(unsigned int target);
    /// The number of texture units a fragment shader can sample on the current context.
    static int CountSlots();

private:
    int levelParameter(GLenum parameter) const;

    std::shared_ptr<const GLuint> m_name; // null once moved from
    GLenum m_target = GL_TEXTURE_2D;
    mutable unsigned int m_slot = 0;
    std::array<int, 2> m_stored{}; // the size last stored, for a context that cannot be asked
};

} // namespace kelo
