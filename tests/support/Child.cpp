/*
 * Runs a program in a process group of its own, with its output going to two temporary files that
 * are read back. The constructor prepares arguments and environment, forks and executes; wait()
 * collects the result within a time limit, and the destructor kills what is left of the group and
 * removes the files. A process can be reaped only once, so running() and wait() store the status
 * in m_status, and later calls go by that.
 */
#include "support/Child.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace kelo::test {
namespace {

// May be called while the child still writes, and then gives what has reached the file so far.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::filesystem::path temporaryFile(const char* suffix) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string("kelo-child-") + suffix + "-XXXXXX"))
            .string();
    // Replaces the X's in `pattern` with a unique name and creates the file. Only the name is
    // kept: the child opens the file itself.
    const int descriptor = mkstemp(pattern.data());
    if (descriptor < 0) {
        throw std::runtime_error("cannot create " + pattern);
    }
    close(descriptor);
    return pattern;
}

} // namespace

// `environment` changes the inherited variables: a value sets or replaces one, an empty optional
// removes it. A child that cannot be set up or executed does not throw here but ends with status
// 127.
Child::Child(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
             const std::map<std::string, std::optional<std::string>>& environment)
    : m_out(temporaryFile("out")), m_err(temporaryFile("err")) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equal = text.find('=');
        // Splits at the first '=', so "A=b=c" gives the name "A" and the value "b=c".
        variables[text.substr(0, equal)] = equal == std::string::npos ? "" : text.substr(equal + 1);
    }
    for (const auto& [name, value] : environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) {
        entries.push_back(name + "=" + value);
    }
    // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
    std::vector<char*> envp;
    // Pointers are taken only once `entries` is complete, since a growing vector could move its
    // strings and leave them dangling.
    for (auto& entry : entries) {
        envp.push_back(entry.data());
    }
    // execve() finds the end of both arrays by a null pointer.
    envp.push_back(nullptr);
    // Copied because execve() takes pointers to non-const characters.
    std::vector<std::string> args = arguments;
    std::vector<char*> argv;
    for (auto& argument : args) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const std::string dir = directory.string();
    const std::string out = m_out.string();
    const std::string err = m_err.string();
    const pid_t parent = getpid();

    m_pid = fork();
    if (m_pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (m_pid == 0) {
        // A group of its own, so that what it starts goes with it; and killed when the test
        // binary ends without unwinding (an exit from a library, an abort, a timeout's kill).
        setpgid(0, 0);
        // The death signal is not sent for a parent that ended before this call, so the parent's
        // id is compared as well.
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            // _exit() skips the exit handlers and buffered output copied from the test binary.
            _exit(127);
        }
        // No O_CREAT: temporaryFile() has already made both files.
        const int outFile = open(out.c_str(), O_WRONLY | O_TRUNC);
        const int errFile = open(err.c_str(), O_WRONLY | O_TRUNC);
        const int nothing = open("/dev/null", O_RDONLY);
        if (outFile < 0 || errFile < 0 || nothing < 0 || dup2(outFile, 1) < 0 ||
            dup2(errFile, 2) < 0 || dup2(nothing, 0) < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        // No search through PATH, and a relative program name counts from the directory just
        // entered. It returns only on failure.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    setpgid(m_pid, m_pid); // also here, so that the group is there before the first kill
}

Child::~Child() {
    // The whole group, even when the child itself has ended.
    kill(-m_pid, SIGKILL);
    // running() reaps a child that has already ended; the blocking wait is for one that the kill
    // has not finished off yet.
    if (running()) {
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
    // Taking the error code keeps remove() from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove(m_out, ignored);
    std::filesystem::remove(m_err, ignored);
}

bool Child::running() {
    if (m_status) {
        return false;
    }
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs, and its id once, when it has ended and
    // is reaped.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_status = status;
        return false;
    }
    return true;
}

std::string Child::out() const {
    return readFile(m_out);
}

ChildResult Child::wait(std::chrono::milliseconds limit) {
    ChildResult result;
    // The condition itself reaps the child and sets m_status, which is read below.
    if (!eventually(limit, [this] { return !running(); })) {
        result.timedOut = true;
        kill(-m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Stored so that the destructor does not wait for this child again.
        m_status = status;
    }
    // A child ended by a signal has no exit status, so result.status keeps its initial value.
    if (WIFEXITED(*m_status)) {
        result.status = WEXITSTATUS(*m_status);
    }
    result.out = readFile(m_out);
    result.err = readFile(m_err);
    return result;
}

ChildResult run(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                const std::map<std::string, std::optional<std::string>>& environment,
                std::chrono::milliseconds limit) {
    // The result is complete before `child` is destroyed, which then kills anything the program
    // left running in its group.
    Child child(arguments, directory, environment);
    return child.wait(limit);
}

} // namespace kelo::test
