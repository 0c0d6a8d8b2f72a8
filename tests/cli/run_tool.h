// Runs a program as a child process for the kvo tool tests: standard input from a file,
// standard output and error captured (or output streamed to a callback), the exit code
// and the child's peak memory. Used by tests/cli/cli_test.cpp and large_test.cpp.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

struct RunResult {
    int code = -1;         // exit code; 128 + signal when killed by one
    std::string out, err;  // captured standard output (unless streamed) and error
    long peakKiB = 0;      // the child's peak resident memory
};

// Runs argv[0] (a path) with the arguments; `stdinPath` empty means /dev/null. With
// `onOutput` set, standard output goes to it piece by piece instead of into `out`.
inline RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdinPath,
                            const std::function<void(const char*, size_t)>& onOutput = nullptr) {
    RunResult r;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&fa, outPipe[0]);
    posix_spawn_file_actions_addclose(&fa, errPipe[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return r;
    }
    std::vector<char> buf(1 << 20);
    struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[k].fd, buf.data(), buf.size());
            if (n <= 0) {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            } else if (k == 0 && onOutput) {
                onOutput(buf.data(), (size_t)n);
            } else {
                (k == 0 ? r.out : r.err).append(buf.data(), (size_t)n);
            }
        }
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakKiB = usage.ru_maxrss;
    return r;
}

// True when a program of that name is on the path.
inline bool HaveProgram(const std::string& name) {
    RunResult r = RunProgram({"sh", "-c", "command -v " + name}, "");
    return r.code == 0;
}
