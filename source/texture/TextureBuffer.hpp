#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace kelo {

class PictureDecoder;

/// One decoded picture in main memory: its size, its OpenGL pixel format and its tightly packed
/// 8-bit rows. Needs no OpenGL context.
class TextureBuffer {
public:
    TextureBuffer() = default;
    /// Copies width × height × `BytePerPixel(format)` bytes from `data`.
    TextureBuffer(unsigned int width, unsigned int height, const unsigned char* data,
                  unsigned int format);
    /// Copies the pixels of a decoded picture, in the format of its channel count.
    explicit TextureBuffer(const PictureDecoder& picture);
    /// Decodes the file at `path`, as `load(path, flip)` does.
    TextureBuffer(const std::filesystem::path& path, bool flip);

    // Copies only: a move would leave sizes that no longer match the bytes.
    TextureBuffer(const TextureBuffer&) = default;
    TextureBuffer& operator=(const TextureBuffer&) = default;

    /// Decodes a picture file with its own channel count; with `flip` the bottom row comes
    /// first. Throws the std::runtime_error of `PictureDecoder` (a directory, a missing file, a
    /// file the decoder cannot read or too short for its picture, a picture over 16384 pixels
    /// wide or tall or over the decoder's budget), and then changes nothing.
    void load(const std::filesystem::path& path, bool flip);
    /// Replaces the pixel bytes with a copy of `size` bytes; the sizes and format stay, so the
    /// caller keeps them matching.
    void load(const unsigned char* data, std::size_t size);
    /// Reverses the order of the rows.
    void flipVerticaly();
    /// The picture in colour, the one expansion every path to a texture takes: grey spreads over
    /// red, green and blue, so that GL_RED gives GL_RGB and GL_RG (grey and alpha) gives GL_RGBA;
    /// colour stays as it is. With `alpha` every picture comes out GL_RGBA, opaque where it had
    /// no alpha.
    TextureBuffer expanded(bool alpha) const;
    /// The `width` × `height` pixels from column `x` of row `y` on, rows in the order they are
    /// stored. Throws std::out_of_range naming the rectangle when it leaves the picture.
    TextureBuffer cut(unsigned int x, unsigned int y, unsigned int width,
                      unsigned int height) const;
    /// Writes the picture as a PNG file, its first row at the top of the file: a buffer decoded
    /// from a file without `flip` saves as the picture it came from. Throws std::runtime_error
    /// for an empty picture or a file that cannot be written.
    void save(const std::filesystem::path& path) const;
    /// Back to the empty picture of the default constructor.
    void free();

    /// Bytes of one pixel of an OpenGL format (0 and 1 count as formats of 0 and 1 byte);
    /// throws std::runtime_error for any other format.
    static unsigned int BytePerPixel(unsigned int format);

    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }
    unsigned int format() const { return m_format; }
    const unsigned char* data_ptr() const { return m_pixels.data(); }
    /// True without pixel bytes, whatever the sizes say.
    bool empty() const { return m_pixels.empty(); }
    /// The same size, format and bytes.
    bool operator==(const TextureBuffer&) const = default;

private:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    unsigned int m_format = GL_RED;
    std::vector<unsigned char> m_pixels;
};

} // namespace kelo
