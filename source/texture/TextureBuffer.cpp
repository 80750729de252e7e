#include "texture/TextureBuffer.hpp"

#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace kelo {
namespace {

// Larger pictures are refused from their header, before anything is decoded.
constexpr int MaxSide = 16384;

std::string quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

} // namespace

TextureBuffer::TextureBuffer(unsigned int width, unsigned int height, const unsigned char* data,
                             unsigned int format)
    : m_width(width), m_height(height), m_format(format) {
    load(data, std::size_t{width} * height * BytePerPixel(format));
}

TextureBuffer::TextureBuffer(const std::filesystem::path& path, bool flip) {
    load(path, flip);
}

void TextureBuffer::load(const std::filesystem::path& path, bool flip) {
    if (std::filesystem::is_directory(path) || !std::filesystem::exists(path)) {
        throw std::runtime_error("Cannot load file : " + quoted(path));
    }
    const std::string name = path.string();
    int width = 0;
    int height = 0;
    int channels = 0;
    // A header the decoder cannot read is left to stbi_load, which reports it below.
    if (stbi_info(name.c_str(), &width, &height, &channels) &&
        (width > MaxSide || height > MaxSide)) {
        throw std::runtime_error("Picture too large : " + quoted(path) + " is " +
                                 std::to_string(width) + " x " + std::to_string(height) +
                                 " pixels, more than " + std::to_string(MaxSide) + " on a side");
    }

    // The decoder's flip flag is process-wide: set for this load only.
    stbi_set_flip_vertically_on_load(flip);
    const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> decoded(
        stbi_load(name.c_str(), &width, &height, &channels, 0), stbi_image_free);
    stbi_set_flip_vertically_on_load(false);
    if (!decoded) {
        throw std::runtime_error("File is NULL : " + quoted(path));
    }

    constexpr unsigned int formats[] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
    const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(channels);
    load(decoded.get(), size);
    m_format = formats[channels - 1];
    m_width = static_cast<unsigned int>(width);
    m_height = static_cast<unsigned int>(height);
}

void TextureBuffer::load(const unsigned char* data, std::size_t size) {
    m_pixels.assign(data, data + size);
}

void TextureBuffer::flipVerticaly() {
    const std::size_t row = std::size_t{m_width} * BytePerPixel(m_format);
    for (unsigned int i = 0; i < m_height / 2; ++i) {
        const auto top = m_pixels.begin() + static_cast<std::ptrdiff_t>(i * row);
        const auto bottom =
            m_pixels.begin() + static_cast<std::ptrdiff_t>((m_height - 1 - i) * row);
        std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(row), bottom);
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
