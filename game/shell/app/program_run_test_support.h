// Running the programs of the build from a test: a program started in a
// scratch folder, headless, with its output caught in a file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace programrun {

// The folder of the build's programs, found from the test program's own path
// (test programs are built into <build>/tests, the others into <build>/bin),
// so a test object names no folder and ccache serves it to every clone.
inline std::filesystem::path programsDir() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path("bin") : self.parent_path().parent_path() / "bin";
}

inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct RunResult {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// Starts `program` with `args` in `folder` with QEL_HEADLESS=1, none of the
// test switches of the environment, and then the `env` entries
// ("NAME=value"); its output goes to `outputFile`. Returns its process id.
inline pid_t start(const std::filesystem::path& folder, const std::filesystem::path& program,
                   const std::vector<std::string>& args, const std::vector<std::string>& env,
                   const std::filesystem::path& outputFile) {
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        int fd = open(outputFile.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("QEL_HEADLESS", "1", 1);
        for (const char* name : {"QEL_HEADLESS_FRAMES", "QEL_GFX_FAIL", "QEL_VIEW_RECORD"}) unsetenv(name);
        for (const auto& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv{strdup(program.c_str())};
        for (const auto& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for a started program; after `seconds` it is killed and the result
// says so (exit code -2).
inline RunResult finish(pid_t pid, const std::filesystem::path& outputFile, int seconds = 600) {
    int status = 0;
    RunResult r;
    // The end of the program is awaited on its process descriptor, so the
    // result is there the moment it ends; where the system has none, it is
    // asked for every 50 ms.
#ifdef SYS_pidfd_open
    const int processFd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    const int processFd = -1;
#endif
    if (processFd >= 0) {
        pollfd ended{processFd, POLLIN, 0};
        int polled;
        while ((polled = poll(&ended, 1, seconds * 1000)) < 0 && errno == EINTR) {
        }
        close(processFd);
        if (polled >= 0) {
            if (polled == 0) kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.exitCode = polled == 0 ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            r.output = readFile(outputFile);
            return r;
        }
    }
    for (int waited = 0;; ++waited) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (done < 0 || waited >= seconds * 20) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.exitCode = -2;
            break;
        }
        usleep(50000);
    }
    r.output = readFile(outputFile);
    return r;
}

// Runs `program` as start() does and waits for it.
inline RunResult run(const std::filesystem::path& folder, const std::filesystem::path& program,
                     const std::vector<std::string>& args, const std::vector<std::string>& env,
                     const std::filesystem::path& outputFile) {
    return finish(start(folder, program, args, env, outputFile), outputFile);
}

}  // namespace programrun
