// Runs a checksum sequence in a child process (fork) and hands it back
// through a pipe: the same simulation in another process must reach the
// same world. Empty when the child failed or gave a short answer.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <vector>

// The child starts at once and runs while the caller goes on; Collect
// waits for its answer (a child whose answer outgrows the pipe waits for the
// reader, which Collect is).
class ChildRun {
public:
    explicit ChildRun(const std::function<std::vector<uint64_t>()>& run) {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_Pid = fork();
        if (m_Pid == 0) {
            close(fds[0]);
            const std::vector<uint64_t> sums = run();
            const char* p = reinterpret_cast<const char*>(sums.data());
            size_t left = sums.size() * sizeof(uint64_t);
            while (left > 0) {
                const ssize_t n = write(fds[1], p, left);
                if (n <= 0) _exit(1);
                p += n;
                left -= static_cast<size_t>(n);
            }
            close(fds[1]);
            _exit(0);
        }
        close(fds[1]);
        m_Fd = m_Pid > 0 ? fds[0] : -1;
        if (m_Pid < 0) close(fds[0]);
    }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;
    ~ChildRun() { Collect(0); }

    std::vector<uint64_t> Collect(size_t count) {
        if (m_Fd < 0) return {};
        std::vector<uint64_t> sums(count);
        char* p = reinterpret_cast<char*>(sums.data());
        size_t left = sums.size() * sizeof(uint64_t);
        while (left > 0) {
            const ssize_t n = read(m_Fd, p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<size_t>(n);
        }
        close(m_Fd);
        m_Fd = -1;
        int status = 0;
        waitpid(m_Pid, &status, 0);
        if (left != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
        return sums;
    }

private:
    pid_t m_Pid = -1;
    int m_Fd = -1;
};
