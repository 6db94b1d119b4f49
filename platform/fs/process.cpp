/*
 * Searches PATH for executables and runs child programs through posix_spawn, blocking until they
 * end. The short runProgram passes a default ProgramStart to the full one, which builds the
 * argument and environment arrays, queues the folder and output changes for the child, then spawns
 * and waits. The caller's own folder, environment and output stay untouched.
 */
#include "platform/fs/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace qel::fs {

std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry is skipped, not taken as the current folder.
        if (dir.empty()) continue;
        std::string full = dir + "/" + name;
        if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

bool runProgram(const std::vector<std::string>& args) { return runProgram(args, ProgramStart{}); }

namespace {
// Whether an environment entry "NAME=value" names `name`.
bool bEntryNames(const char* entry, const std::string& name) {
    // The '=' check keeps a longer name from matching: for "PATH", the entry "PATHEXT=x" agrees on
    // four characters but has 'E' at index 4.
    return std::strncmp(entry, name.c_str(), name.size()) == 0 && entry[name.size()] == '=';
}
}  // namespace

bool runProgram(const std::vector<std::string>& args, const ProgramStart& start) {
    if (args.empty()) return false;
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    // This process's environment but for the variables changed or left out.
    std::vector<std::string> entries;
    for (char** e = environ; e && *e; ++e) {
        auto names = [&](const std::string& name) { return bEntryNames(*e, name); };
        const bool changed = std::any_of(start.setVariables.begin(), start.setVariables.end(),
                                         [&](const auto& v) { return names(v.first); }) ||
                             std::any_of(start.unsetVariables.begin(), start.unsetVariables.end(), names);
        if (!changed) entries.emplace_back(*e);
    }
    // Inherited entries of these names were dropped above, so the child sees one value; a name
    // also in unsetVariables still ends up set.
    for (const auto& [name, value] : start.setVariables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken only once entries is full, since growing it could move the strings.
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    bool ready = true;
    // Queued before the open, because the actions run in order and a relative outputFile must
    // resolve in this folder.
    if (!start.folder.empty()) ready = posix_spawn_file_actions_addchdir_np(&actions, start.folder.c_str()) == 0;
    if (ready && !start.outputFile.empty())
        ready = posix_spawn_file_actions_addopen(&actions, 1, start.outputFile.c_str(), O_CREAT | O_TRUNC | O_WRONLY,
                                                 0644) == 0 &&
                posix_spawn_file_actions_adddup2(&actions, 1, 2) == 0;
    pid_t pid = 0;
    const bool started =
        ready && posix_spawn(&pid, copies[0].c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!started) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return false;
    // A child ended by a signal has no exit code and counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qel::fs
