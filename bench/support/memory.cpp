/*
 * Reads the process's memory figures from Linux's /proc and glibc's allocator; a /proc figure that
 * cannot be read comes back as 0.
 */
#include "support/memory.hpp"

#include <malloc.h>
#include <unistd.h>

#include <cstdio>

namespace kelo::bench {

long residentKiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    // The file counts pages: 500 pages of 4096 bytes give 500 * 4 = 2000 KiB.
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heapInUseKiB() {
    const struct mallinfo2 heap = mallinfo2();
    // Large blocks that malloc maps separately appear only in hblkhd, so both fields are needed.
    return static_cast<long>((heap.uordblks + heap.hblkhd) / 1024);
}

long peakResidentKiB() {
    long peak = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) {
                break;
            }
        }
        std::fclose(status);
    }
    return peak;
}

} // namespace kelo::bench
