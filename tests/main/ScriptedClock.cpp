// Preloaded into a program, stands in for GLFW's clock. Its n-th reading is n/128 s up to the
// number of readings KELO_CLOCK_READINGS gives; later readings stand still at that time, and the
// first of them creates the file KELO_CLOCK_STOPPED names: what the program did after the last
// reading that moved is done.
#include <GLFW/glfw3.h>

#include <cstdlib>
#include <fstream>

namespace {

// The program reads the clock from one thread.
unsigned long readings = 0;
bool stopped = false;

unsigned long moving() {
    const char* const text = std::getenv("KELO_CLOCK_READINGS");
    return text ? std::strtoul(text, nullptr, 10) : 0;
}

} // namespace

extern "C" double glfwGetTime() {
    static const unsigned long limit = moving();
    if (readings < limit) {
        ++readings;
    } else if (!stopped) {
        stopped = true;
        if (const char* const path = std::getenv("KELO_CLOCK_STOPPED")) {
            const std::ofstream marker(path);
        }
    }
    return static_cast<double>(readings) / 128.0;
}
