/*
 * Holds one window open, with its OpenGL context, while the benchmarks run; unknown arguments or
 * an exception exit with 1.
 */
#include "bench.hpp"

#include <kelo/platform/Window.hpp>

#include <exception>
#include <iostream>

namespace {

const kelo::Window* opened = nullptr;

} // namespace

const kelo::Window& kelo::bench::window() {
    // The pointer is null until main has opened the window, so call this only from running
    // benchmarks.
    return *opened;
}

int main(int argc, char** argv) {
    try {
        kelo::Window window;
        window.open("micro_bench", 360, 360);
        opened = &window;
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            return 1;
        }
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
    return 0;
}
