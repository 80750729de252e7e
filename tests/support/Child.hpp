#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace kelo::test {

/// How long a test waits for a child to answer or end: enough for a sanitized program on a busy
/// machine, and never waited out by a passing test.
inline constexpr std::chrono::seconds patience{60};

/// How a child process ended and what it wrote.
struct ChildResult {
    bool timedOut = false;
    int status = -1; ///< exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

/// A program run as a child process, its standard output and error captured in files. It never
/// outlives its test: killed with its process group when the `Child` goes (a failed assertion
/// included), and by the system when the test binary ends in any other way.
class Child {
public:
    /// `environment` overrides the inherited variables; an empty optional removes one.
    Child(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
          const std::map<std::string, std::optional<std::string>>& environment = {});
    ~Child();

    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return m_pid; }
    bool running();
    /// What it has written to standard output so far.
    std::string out() const;

    /// Waits for the end, killing the child's group after `limit`.
    ChildResult wait(std::chrono::milliseconds limit);

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
    std::filesystem::path m_out;
    std::filesystem::path m_err;
};

/// Runs a program to its end, or kills it after `limit`.
ChildResult run(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                const std::map<std::string, std::optional<std::string>>& environment,
                std::chrono::milliseconds limit);

/// Polls `condition` every few milliseconds until it holds or `limit` has passed.
template <typename Condition>
bool eventually(std::chrono::milliseconds limit, Condition condition) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace kelo::test
