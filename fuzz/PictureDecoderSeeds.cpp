// Writes small valid pictures of every channel count the loader gives, in every format its
// decoder reads that can be written here, as the fuzz target's seed corpus:
//     picturedecoder_seeds DIRECTORY
// The writer covers PNG, BMP, TGA, JPEG and HDR; PNM, GIF, PSD and PIC are put together by hand.

// The writer's own code trips a warning that is not ours to mend.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Five columns make rows whose length is no multiple of 4 bytes; three rows keep a middle row.
constexpr int Width = 5;
constexpr int Height = 3;

// Distinct bytes in every row and channel.
std::vector<unsigned char> pattern(std::size_t size) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    }
    return bytes;
}

/// Samples in a picture of Width x Height pixels of `channels` each.
std::size_t samplesOf(int channels) {
    return std::size_t{Width} * Height * static_cast<std::size_t>(channels);
}

void u8(std::string& out, unsigned int value) {
    out += static_cast<char>(value & 0xff);
}

void be16(std::string& out, unsigned int value) {
    u8(out, value >> 8);
    u8(out, value);
}

void le16(std::string& out, unsigned int value) {
    u8(out, value);
    u8(out, value >> 8);
}

void be32(std::string& out, unsigned int value) {
    be16(out, value >> 16);
    be16(out, value);
}

// Portable graymap (1 channel) or pixmap (3 channels), 8 or 16 bits a sample.
std::string pnm(int channels, unsigned int maximum) {
    std::string out = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(Width) + " " +
                      std::to_string(Height) + "\n# seed\n" + std::to_string(maximum) + "\n";
    for (const unsigned char sample : pattern(samplesOf(channels))) {
        maximum > 255 ? be16(out, sample * 257u) : u8(out, sample);
    }
    return out;
}

// Four colours, each pixel coded after a clear code so that codes stay 3 bits wide.
std::string gif(bool transparent, bool interlaced) {
    std::string out = "GIF89a";
    le16(out, Width);
    le16(out, Height);
    u8(out, 0x81); // global colour table of 4 entries
    u8(out, 0);
    u8(out, 0);
    for (const unsigned char byte : pattern(4 * 3)) {
        u8(out, byte);
    }
    if (transparent) {
        out += std::string("\x21\xf9\x04\x01\x00\x00\x02\x00", 8);
    }
    u8(out, 0x2c);
    le16(out, 0);
    le16(out, 0);
    le16(out, Width);
    le16(out, Height);
    u8(out, interlaced ? 0x40 : 0);
    u8(out, 2); // minimum code size

    std::string codes;
    unsigned int bits = 0;
    int count = 0;
    const auto put = [&](unsigned int code) {
        bits |= code << count;
        count += 3;
        while (count >= 8) {
            u8(codes, bits);
            bits >>= 8;
            count -= 8;
        }
    };
    for (int i = 0; i < Width * Height; ++i) {
        put(4);
        put(static_cast<unsigned int>((i * 7 + 1) % 4));
    }
    put(5);
    if (count > 0) {
        u8(codes, bits);
    }
    u8(out, static_cast<unsigned int>(codes.size()));
    out += codes;
    u8(out, 0);
    u8(out, 0x3b);
    return out;
}

// RGB (3 channels) or RGBA (4); raw planes, or PackBits runs with a repeated run in each row of
// the last channel.
std::string psd(int channels, int depth, bool packed) {
    std::string out = "8BPS";
    be16(out, 1);
    out += std::string(6, '\0');
    be16(out, static_cast<unsigned int>(channels));
    be32(out, Height);
    be32(out, Width);
    be16(out, static_cast<unsigned int>(depth));
    be16(out, 3); // RGB
    be32(out, 0);
    be32(out, 0);
    be32(out, 0);
    be16(out, packed ? 1 : 0);
    const std::vector<unsigned char> samples = pattern(samplesOf(channels));
    if (!packed) {
        for (const unsigned char sample : samples) {
            depth == 16 ? be16(out, sample * 257u) : u8(out, sample);
        }
        return out;
    }
    std::string rows;
    for (int channel = 0; channel < channels; ++channel) {
        for (int y = 0; y < Height; ++y) {
            if (channel == channels - 1) {
                be16(out, 2);
                u8(rows, 257 - Width);
                u8(rows, 200);
                continue;
            }
            be16(out, Width + 1);
            u8(rows, Width - 1);
            for (int x = 0; x < Width; ++x) {
                const int at = (channel * Height + y) * Width + x;
                u8(rows, samples[static_cast<std::size_t>(at)]);
            }
        }
    }
    return out + rows;
}

// RGB uncompressed, or RGB in mixed runs (raw rows, then a repeated one) with alpha in pure runs.
std::string pic(bool alpha) {
    std::string out = "\x53\x80\xf6\x34";
    be32(out, 0x406d70a4); // version 3.71
    out += std::string(80, '\0');
    out += "PICT";
    be16(out, Width);
    be16(out, Height);
    be32(out, 0x3f800000); // aspect ratio 1.0
    be16(out, 3);          // full frame
    be16(out, 0);
    if (alpha) {
        out += std::string("\x01\x08\x02\xe0\x00\x08\x01\x10", 8);
    } else {
        out += std::string("\x00\x08\x00\xe0", 4);
    }
    const std::vector<unsigned char> samples = pattern(samplesOf(3));
    for (int y = 0; y < Height; ++y) {
        const auto* row = &samples[static_cast<std::size_t>(y) * Width * 3];
        if (!alpha) {
            out.append(reinterpret_cast<const char*>(row), Width * 3);
            continue;
        }
        if (y < Height - 1) {
            u8(out, Width - 1);
            out.append(reinterpret_cast<const char*>(row), Width * 3);
        } else {
            u8(out, 127 + Width);
            out.append(reinterpret_cast<const char*>(row), 3);
        }
        u8(out, Width);
        u8(out, 150);
    }
    return out;
}

bool write(const fs::path& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    const fs::path directory = argv[1];
    fs::create_directories(directory);
    const auto name = [&](const std::string& file) { return (directory / file).string(); };
    bool written = true;

    for (int channels = 1; channels <= 4; ++channels) {
        const std::string count = std::to_string(channels);
        const std::vector<unsigned char> pixels = pattern(samplesOf(channels));
        written &= stbi_write_png(name("png-" + count + ".png").c_str(), Width, Height, channels,
                                  pixels.data(), Width * channels) != 0;
        stbi_write_tga_with_rle = 0;
        written &= stbi_write_tga(name("tga-" + count + ".tga").c_str(), Width, Height, channels,
                                  pixels.data()) != 0;
        stbi_write_tga_with_rle = 1;
        written &= stbi_write_tga(name("tga-rle-" + count + ".tga").c_str(), Width, Height,
                                  channels, pixels.data()) != 0;
    }
    const std::vector<unsigned char> rgb = pattern(samplesOf(3));
    const std::vector<unsigned char> rgba = pattern(Width * Height * 4);
    written &= stbi_write_bmp(name("bmp-3.bmp").c_str(), Width, Height, 3, rgb.data()) != 0;
    written &= stbi_write_bmp(name("bmp-4.bmp").c_str(), Width, Height, 4, rgba.data()) != 0;
    // At quality 90 and below the writer subsamples the colour planes; above, it does not.
    written &= stbi_write_jpg(name("jpeg-3.jpg").c_str(), Width, Height, 3, rgb.data(), 90) != 0;
    written &=
        stbi_write_jpg(name("jpeg-full-3.jpg").c_str(), Width, Height, 3, rgb.data(), 95) != 0;

    // Rows of 8 pixels or more are written in runs, shorter ones flat.
    for (const int width : {Width, 9}) {
        std::vector<float> radiance(static_cast<std::size_t>(width * Height * 3));
        for (std::size_t i = 0; i < radiance.size(); ++i) {
            radiance[i] = static_cast<float>(i % 7) * 0.75f;
        }
        written &= stbi_write_hdr(name("hdr-" + std::to_string(width) + "-3.hdr").c_str(), width,
                                  Height, 3, radiance.data()) != 0;
    }

    written &= write(directory / "pgm-1.pgm", pnm(1, 255));
    written &= write(directory / "pgm-16-1.pgm", pnm(1, 65535));
    written &= write(directory / "ppm-3.ppm", pnm(3, 255));
    written &= write(directory / "gif-4.gif", gif(false, false));
    written &= write(directory / "gif-transparent-interlaced-4.gif", gif(true, true));
    written &= write(directory / "psd-3.psd", psd(3, 8, false));
    written &= write(directory / "psd-16-3.psd", psd(3, 16, false));
    written &= write(directory / "psd-rle-4.psd", psd(4, 8, true));
    written &= write(directory / "pic-3.pic", pic(false));
    written &= write(directory / "pic-rle-4.pic", pic(true));
    if (!written) {
        std::fprintf(stderr, "cannot write the seed pictures in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
