#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace kelo {

/// One picture file decoded into 8-bit pixels, rows tightly packed. The file is checked before
/// the decoder sees it: a damaged file, one too short for the picture it declares (told from its
/// header and its length) or a picture over the limits below is refused before anything is
/// allocated for its pixels. Needs no OpenGL context; decodes must not run on two threads at once.
class PictureDecoder {
public:
    /// No picture wider or taller than this is decoded.
    static constexpr unsigned int MaxSide = 16384;
    /// The budget until the program sets another: 256 MiB.
    static constexpr std::size_t DefaultBudget = std::size_t{256} << 20;

    /// Decodes the file at `path` with its own channel count; with `flip` the bottom row comes
    /// first. Throws std::runtime_error for a directory, a missing file, a file the decoder
    /// cannot read or that is too short for its picture, and a picture over `MaxSide` pixels
    /// wide or tall or over the budget.
    PictureDecoder(const std::filesystem::path& path, bool flip);
    /// Decodes the picture file held in `bytes`, as the constructor above does; `path` names it
    /// in messages.
    PictureDecoder(std::string_view bytes, const std::filesystem::path& path, bool flip);

    /// What a picture file's header declares, read without decoding.
    struct Header {
        unsigned int width = 0, height = 0, channels = 0;
    };
    /// The header of the picture file held in `bytes`, or nothing when no decoder reads it.
    static std::optional<Header> header(std::string_view bytes);

    PictureDecoder(const PictureDecoder&) = delete;
    PictureDecoder& operator=(const PictureDecoder&) = delete;
    PictureDecoder(PictureDecoder&&) noexcept = default;
    PictureDecoder& operator=(PictureDecoder&&) noexcept = default;
    ~PictureDecoder() = default;

    unsigned int width() const { return m_width; }
    unsigned int height() const { return m_height; }
    /// Bytes of one pixel, one a channel: 1 to 4.
    unsigned int channels() const { return m_channels; }
    /// width × height × channels bytes.
    const unsigned char* pixels() const { return m_pixels.get(); }

    /// The most bytes one decoded picture may take (width × height × channels); checked from the
    /// header, for every decode that follows.
    static std::size_t budget();
    static void setBudget(std::size_t bytes);

private:
    unsigned int m_width = 0;
    unsigned int m_height = 0;
    unsigned int m_channels = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> m_pixels{nullptr, std::free};
};

} // namespace kelo
