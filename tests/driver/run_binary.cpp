#include "run_binary.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace vestra::test_support {

namespace {

struct PIPE {
    int read_end = -1;
    int write_end = -1;
    PIPE() {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
        read_end = ends[0];
        write_end = ends[1];
    }
};

// Reads both pipes until both are closed or the deadline passes; false on
// the deadline. Closes both read ends.
bool drain(PIPE& out, PIPE& err, RUN_RESULT& result, int timeout_seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    pollfd fds[2] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open_count = 2;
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

}  // namespace

RUN_RESULT run_program_with(const std::vector<std::string>& argv, int timeout_seconds) {
    std::vector<char*> words;
    for (const std::string& word : argv) words.push_back(const_cast<char*>(word.c_str()));
    words.push_back(nullptr);

    PIPE out;
    PIPE err;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out.write_end, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write_end, 2);
    posix_spawn_file_actions_addclose(&actions, out.read_end);
    posix_spawn_file_actions_addclose(&actions, err.read_end);
    pid_t child = 0;
    int spawned = posix_spawn(&child, VESTRA_BINARY, &actions, nullptr, words.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out.write_end);
    close(err.write_end);
    if (spawned != 0) throw std::runtime_error("cannot start " VESTRA_BINARY);

    RUN_RESULT result;
    if (!drain(out, err, result, timeout_seconds)) {
        result.timed_out = true;
        kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    return result;
}

RUN_RESULT run_vestra(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{VESTRA_BINARY};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_program_with(argv);
}

}  // namespace vestra::test_support
