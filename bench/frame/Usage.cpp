/*
 * Reads the clocks and the allocation count together; the steady clock's start is arbitrary, so
 * only differences between readings mean something.
 */
#include "frame/Usage.hpp"
#include "support/allocations.hpp"

#include <chrono>
#include <ctime>

namespace {

double seconds(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    // 2 s and 500,000,000 ns give 2.5.
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

} // namespace

namespace kelo::bench {

Usage Usage::Now() {
    const auto wall = std::chrono::steady_clock::now().time_since_epoch();
    return {std::chrono::duration<double>(wall).count(), seconds(CLOCK_PROCESS_CPUTIME_ID),
            seconds(CLOCK_THREAD_CPUTIME_ID), bench::allocations()};
}

} // namespace kelo::bench
