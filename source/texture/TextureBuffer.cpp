/*
 * Keeps a picture's bytes in main memory and makes other pictures from them: flipped, spread into
 * colour, cut to a rectangle or encoded as PNG. Decoding is left to PictureDecoder, whose pixels
 * are copied in. Offsets and lengths are worked out from the width, the height and the bytes per
 * pixel of the format, so these have to agree with the byte vector. Expanding and cutting build a
 * new buffer, while loading, flipping and freeing change this one.
 */
#include <kelo/texture/TextureBuffer.hpp>

#include <kelo/texture/PictureDecoder.hpp>

// Static, so that the library exports none of the writer's symbols.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kelo {

TextureBuffer::TextureBuffer(unsigned int width, unsigned int height, const unsigned char* data,
                             unsigned int format)
    : m_width(width), m_height(height), m_format(format) {
    // Widening the first factor makes the whole product std::size_t. A format that BytePerPixel
    // does not know throws here, before `data` is read.
    load(data, std::size_t{width} * height * BytePerPixel(format));
}

TextureBuffer::TextureBuffer(const std::filesystem::path& path, bool flip) {
    load(path, flip);
}

TextureBuffer::TextureBuffer(const PictureDecoder& picture) {
    constexpr unsigned int formats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    load(picture.pixels(), std::size_t{picture.width()} * picture.height() * picture.channels());
    // Channel counts run from 1 to 4, so the count less one is the index: 3 channels pick
    // formats[2], GL_RGB.
    m_format = formats[picture.channels() - 1];
    m_width = picture.width();
    m_height = picture.height();
}

// The temporary is complete before the assignment begins, so a decoder that throws leaves this
// buffer as it was.
void TextureBuffer::load(const std::filesystem::path& path, bool flip) {
    *this = TextureBuffer(PictureDecoder(path, flip));
}

void TextureBuffer::load(const unsigned char* data, std::size_t size) {
    m_pixels.assign(data, data + size);
}

void TextureBuffer::flipVerticaly() {
    const std::size_t row = std::size_t{m_width} * BytePerPixel(m_format);
    // Each swap settles two rows: of 5 rows, 0 trades with 4 and 1 with 3, and row 2 stays where
    // it is. Without rows the loop body never runs, so `m_height - 1` cannot wrap.
    for (unsigned int i = 0; i < m_height / 2; ++i) {
        const auto top = m_pixels.begin() + static_cast<std::ptrdiff_t>(i * row);
        const auto bottom =
            m_pixels.begin() + static_cast<std::ptrdiff_t>((m_height - 1 - i) * row);
        std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(row), bottom);
    }
}

TextureBuffer TextureBuffer::expanded(bool alpha) const {
    const unsigned int channels = BytePerPixel(m_format);
    const unsigned int into = alpha || channels == 2 || channels == 4 ? 4 : 3;
    TextureBuffer colour;
    colour.m_width = m_width;
    colour.m_height = m_height;
    colour.m_format = into == 4 ? GL_RGBA : GL_RGB;
    // A buffer can carry sizes without bytes; counting no pixels then keeps the loop from reading
    // a source that is not there.
    const std::size_t pixels = empty() ? 0 : std::size_t{m_width} * m_height;
    colour.m_pixels.resize(pixels * into);
    const unsigned char* from = m_pixels.data();
    unsigned char* to = colour.m_pixels.data();
    for (std::size_t i = 0; i < pixels; ++i, from += channels, to += into) {
        const bool grey = channels <= 2;
        to[0] = from[0];
        to[1] = from[grey ? 0 : 1];
        to[2] = from[grey ? 0 : 2];
        if (into == 4) {
            // Alpha is the last channel, so it is from[1] for grey with alpha and from[3] for
            // GL_RGBA.
            to[3] = channels == 2 || channels == 4 ? from[channels - 1] : 255;
        }
    }
    return colour;
}

TextureBuffer TextureBuffer::cut(unsigned int x, unsigned int y, unsigned int width,
                                 unsigned int height) const {
    if (std::size_t{x} + width > m_width || std::size_t{y} + height > m_height) {
        throw std::out_of_range("no rectangle of " + std::to_string(width) + " x " +
                                std::to_string(height) + " at (" + std::to_string(x) + ", " +
                                std::to_string(y) + ") in a picture of " + std::to_string(m_width) +
                                " x " + std::to_string(m_height));
    }
    const std::size_t channels = BytePerPixel(m_format);
    const std::size_t row = width * channels;
    TextureBuffer part;
    part.m_width = width;
    part.m_height = height;
    part.m_format = m_format;
    part.m_pixels.resize(row * height);
    for (unsigned int i = 0; i < height; ++i) {
        // Whole rows are skipped first, then columns: in a picture 10 pixels wide with 3 channels,
        // x = 2 and y = 1 start at byte (1 * 10 + 2) * 3 = 36.
        const auto from = m_pixels.begin() + static_cast<std::ptrdiff_t>(
                                                 ((std::size_t{y} + i) * m_width + x) * channels);
        std::copy(from, from + static_cast<std::ptrdiff_t>(row),
                  part.m_pixels.begin() + static_cast<std::ptrdiff_t>(i * row));
    }
    return part;
}

void TextureBuffer::save(const std::filesystem::path& path) const {
    const unsigned int channels = empty() ? 0 : BytePerPixel(m_format);
    const std::string name = "\"" + path.string() + "\"";
    if (channels == 0 || m_width == 0 || m_height == 0) {
        throw std::runtime_error("Cannot save an empty picture : " + name);
    }
    std::string encoded;
    // The writer may deliver the PNG in several pieces, so each is appended. The lambda captures
    // nothing, as it must to become a plain function pointer, and the string reaches it through
    // `context`.
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                   static_cast<std::size_t>(size));
    };
    const int width = static_cast<int>(m_width);
    if (stbi_write_png_to_func(append, &encoded, width, static_cast<int>(m_height),
                               static_cast<int>(channels), m_pixels.data(),
                               width * static_cast<int>(channels)) == 0) {
        throw std::runtime_error("Cannot encode picture : " + name);
    }
    // Opening truncates the file, so it waits until the encoding has succeeded.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
    // A failed open or write stays in the stream's state, so this one test after the flush reports
    // those as well.
    if (!out.flush()) {
        throw std::runtime_error("Cannot write file : " + name);
    }
}

void TextureBuffer::free() {
    m_width = 0;
    m_height = 0;
    m_format = GL_RED;
    m_pixels.clear();
}

unsigned int TextureBuffer::BytePerPixel(unsigned int format) {
    switch (format) {
    case 0:
        return 0;
    case 1:
    case GL_RED:
        return 1;
    case GL_RG:
        return 2;
    case GL_RGB:
        return 3;
    case GL_RGBA:
        return 4;
    default:
        throw std::runtime_error("Unkwon byter per pixel for " + std::to_string(format));
    }
}

} // namespace kelo
