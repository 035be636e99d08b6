#include "run_binary.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace vestra::test_support {

namespace {

// Both ends close when the program starts, so only the descriptors handed
// to it stay open there.
struct PIPE {
    int read_end = -1;
    int write_end = -1;
    PIPE() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read_end = ends[0];
        write_end = ends[1];
    }
};

// Reads the pipes still open on this side until they are closed or the
// deadline passes; false on the deadline. Closes their read ends.
bool drain(PIPE& out, PIPE& err, RUN_RESULT& result, int timeout_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 0;
    for (const pollfd& fd : fds) open_count += fd.fd >= 0 ? 1 : 0;
    while (open_count > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            for (pollfd& fd : fds)
                if (fd.fd >= 0) close(fd.fd);
            return false;
        }
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[4096];
            ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_count;
            }
        }
    }
    return true;
}

// The descriptor that becomes the program's standard output, -1 for none.
int output_descriptor(OUTPUT_TO output, PIPE& out) {
    switch (output) {
        case OUTPUT_TO::PIPE:
            break;
        case OUTPUT_TO::CLOSED:
            return -1;
        case OUTPUT_TO::FULL_DEVICE: {
            int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            if (full < 0) throw std::runtime_error("cannot open /dev/full");
            return full;
        }
        case OUTPUT_TO::BROKEN_PIPE:
            close(out.read_end);
            out.read_end = -1;
            break;
    }
    return out.write_end;
}

// In the child: lowers the soft limit of `resource` to `kib` KiB, or leaves
// it for 0.
void lower_limit(int resource, rlim_t kib) {
    if (kib == 0) return;
    rlimit limit;
    if (getrlimit(resource, &limit) != 0) _exit(126);
    limit.rlim_cur = kib * 1024;
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

// In the child, between fork and exec: only calls that need no memory.
[[noreturn]] void start_program(char* const* words, int output, int error_output,
                                const RUN_SETUP& setup) {
    lower_limit(RLIMIT_AS, setup.address_space_kib);
    lower_limit(RLIMIT_STACK, setup.stack_kib);
    // A closed pipe ends the program as it ends any, whatever this side does.
    signal(SIGPIPE, SIG_DFL);
    dup2(error_output, STDERR_FILENO);
    if (output >= 0) {
        dup2(output, STDOUT_FILENO);
    } else {
        close(STDOUT_FILENO);
    }
    execve(VESTRA_BINARY, words, environ);
    _exit(127);
}

}  // namespace

RUN_RESULT run_program_with(const std::vector<std::string>& argv, int timeout_seconds,
                            const RUN_SETUP& setup) {
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    PIPE out;
    PIPE err;
    auto start = std::chrono::steady_clock::now();
    int output = output_descriptor(setup.output, out);
    pid_t child = fork();
    if (child == 0) start_program(words.data(), output, err.write_end, setup);
    if (output >= 0 && output != out.write_end) close(output);
    close(out.write_end);
    close(err.write_end);
    if (child < 0) throw std::runtime_error("cannot start " VESTRA_BINARY);

    RUN_RESULT result;
    if (!drain(out, err, result, timeout_seconds)) {
        result.timed_out = true;
        kill(child, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peak_memory_kib = usage.ru_maxrss;
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.end_signal = WTERMSIG(status);
    return result;
}

RUN_RESULT run_vestra(const std::vector<std::string>& arguments, const RUN_SETUP& setup) {
    std::vector<std::string> argv{VESTRA_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program_with(argv, 120, setup);
}

}  // namespace vestra::test_support
