#include "bench.hpp"

#include <kelo/texture/TextureBuffer.hpp>

#include <unistd.h>

// The writer's own code trips a warning that is not ours to mend.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelo {
namespace {

namespace fs = std::filesystem;

// Pictures as programs load them, written once: a smooth gradient with some noise, 1024 × 1024
// RGB, as PNG, JPEG and an uncompressed bitmap.
fs::path ordinary(const std::string& extension) {
    static const fs::path directory = [] {
        fs::path made = fs::temp_directory_path() / ("kelo-bench-" + std::to_string(getpid()));
        fs::create_directories(made);
        std::atexit([] {
            fs::remove_all(fs::temp_directory_path() / ("kelo-bench-" + std::to_string(getpid())));
        });
        constexpr int side = 1024;
        std::vector<unsigned char> pixels(std::size_t{side} * side * 3);
        unsigned int noise = 1;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            const std::size_t pixel = i / 3;
            pixels[i] = static_cast<unsigned char>((pixel % side + pixel / side) / 8 + i % 3 * 40 +
                                                   (noise >> 28));
        }
        const std::string base = (made / "picture.").string();
        if (stbi_write_png((base + "png").c_str(), side, side, 3, pixels.data(), side * 3) == 0 ||
            stbi_write_jpg((base + "jpg").c_str(), side, side, 3, pixels.data(), 90) == 0 ||
            stbi_write_bmp((base + "bmp").c_str(), side, side, 3, pixels.data()) == 0) {
            throw std::runtime_error("cannot write the benchmark's pictures");
        }
        return made;
    }();
    return directory / ("picture." + extension);
}

void decode(benchmark::State& state, const fs::path& path) {
    for (auto _ : state) {
        const TextureBuffer buffer(path, true);
        benchmark::DoNotOptimize(buffer.data_ptr());
    }
}

void decodeOrdinary(benchmark::State& state, const char* extension) {
    decode(state, ordinary(extension));
}

// A line of /proc/self/status, in kB: VmRSS, the resident memory now, or VmHWM, its peak.
long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field + ":")) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

// A file that lies about its size: what it costs to be refused (or, without the checks, to load),
// and the most resident memory it added, from a peak reset to the resident memory before it.
void bomb(benchmark::State& state, const char* name) {
    const fs::path path = fs::path("tests/texture/regressions") / name;
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS");
    bool refused = true;
    for (auto _ : state) {
        try {
            const TextureBuffer buffer(path, true);
            refused = false;
        } catch (const std::runtime_error&) {
        }
    }
    state.counters["refused"] = refused ? 1.0 : 0.0;
    state.counters["peak kB added"] = static_cast<double>(statusKilobytes("VmHWM") - before);
}

} // namespace

BENCHMARK_CAPTURE(decode, cube, fs::path("assets/textures/Cube_Red.png"))
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(decodeOrdinary, png, "png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOrdinary, jpeg, "jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeOrdinary, bitmap, "bmp")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(bomb, bitmap, "bitmap-without-its-pixels.bmp")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(bomb, targa, "run-length-targa-without-its-runs.tga")
    ->Unit(benchmark::kMicrosecond);

} // namespace kelo
