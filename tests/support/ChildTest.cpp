#include "support/Child.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelo {
namespace {

using namespace std::chrono_literals;

/// Whether the process has ended: no longer there, or a zombie its adopter has not reaped.
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const auto name = text.rfind(')');
    return name == std::string::npos || text.compare(name + 2, 1, "Z") == 0;
}

/// Whether the process runs `program`.
bool runs(pid_t pid, const std::string& program) {
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    std::string first;
    std::getline(cmdline, first, '\0');
    return first == program;
}

/// Kills what a failing test left running, so that the failure costs nothing more.
void reap(pid_t pid) {
    if (!gone(pid)) {
        kill(pid, SIGKILL);
    }
}

// What the child started goes with it, though only the child is known to the test.
TEST(Child, AFailedAssertionEndsTheChildAndWhatItStarted) {
    pid_t child = 0;
    pid_t grandchild = 0;
    testing::TestPartResultArray failures;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        [&] {
            test::Child running({"/bin/sh", "-c", "sleep 600 & echo $!; wait"}, "/");
            child = running.pid();
            ASSERT_TRUE(test::eventually(10s, [&] { return running.out().ends_with("\n"); }));
            grandchild = std::atoi(running.out().c_str());
            ASSERT_TRUE(false) << "the test fails while its child runs";
        }();
    }
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.GetTestPartResult(0).fatally_failed());
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(test::eventually(5s, [&] { return gone(child) && gone(grandchild); }));
    reap(child);
    reap(grandchild);
}

/// How the test binary ends without unwinding its stack, so that no destructor runs.
struct Ending {
    const char* name;
    void (*end)();
};

class ChildOfAnEndingBinary : public testing::TestWithParam<Ending> {};

// The binary is a fork of this test, which starts a child, tells its id and ends.
TEST_P(ChildOfAnEndingBinary, EndsWithIt) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const pid_t binary = fork();
    ASSERT_GE(binary, 0);
    if (binary == 0) {
        // Never back into the test runner from the fork.
        try {
            const test::Child running({"/bin/sleep", "600"}, "/");
            const pid_t id = running.pid();
            // Once it runs the program: a child that finds its parent gone before then ends
            // by itself.
            const bool started = test::eventually(10s, [&] { return runs(id, "/bin/sleep"); });
            if (started && write(ends[1], &id, sizeof id) == sizeof id) {
                GetParam().end();
            }
        } catch (...) {
        }
        _exit(2);
    }
    close(ends[1]);
    pid_t child = 0;
    const bool told = read(ends[0], &child, sizeof child) == sizeof child;
    close(ends[0]);
    int status = 0;
    waitpid(binary, &status, 0);
    ASSERT_TRUE(told);
    EXPECT_TRUE(test::eventually(5s, [&] { return gone(child); }));
    reap(child);
}

INSTANTIATE_TEST_SUITE_P(Endings, ChildOfAnEndingBinary,
                         testing::Values(
                             // As Xlib's default handlers end a program on an X error.
                             Ending{"Exits", [] { _exit(1); }},
                             Ending{"Aborts",
                                    [] {
                                        const rlimit noCore{0, 0};
                                        setrlimit(RLIMIT_CORE, &noCore);
                                        std::abort();
                                    }},
                             // As CTest ends a binary past its time.
                             Ending{"IsKilled", [] { raise(SIGKILL); }}),
                         test::caseName<Ending>);

} // namespace
} // namespace kelo
