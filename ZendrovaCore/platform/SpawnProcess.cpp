/*
 * Runs a program to its end. The output redirection is prepared first, then the argument array,
 * then the child is spawned and reaped. A failed step gives the same absent result as a child
 * ended by a signal, so the caller cannot tell them apart.
 */
#include "platform/SpawnProcess.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace zendrova {

namespace {

// posix_spawn's file actions, released on every path.
class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        // Destroying is valid only after a successful init.
        if (ok_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

}  // namespace

std::optional<int> runProcess(const std::string& executable, const std::vector<std::string>& arguments,
                              ChildOutput output) {
    FileActions actions;
    if (!actions.ok()) {
        return std::nullopt;
    }
    // The actions run in the child in the order added: descriptor 1 must be the null device before
    // 2 is made a copy of it.
    if (output == ChildOutput::discard &&
        (::posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
         ::posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, STDERR_FILENO) != 0)) {
        return std::nullopt;
    }
    std::vector<std::string> argumentStorage;
    argumentStorage.reserve(arguments.size() + 1);
    argumentStorage.push_back(executable);
    argumentStorage.insert(argumentStorage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(argumentStorage.size() + 1);
    // The pointers refer into argumentStorage, which must not change until the spawn has returned.
    for (std::string& argument : argumentStorage) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);

    pid_t child = -1;
    if (::posix_spawn(&child, executable.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // A signal can interrupt the wait; giving up then would leave the child unreaped.
        if (errno != EINTR) {
            return std::nullopt;
        }
    }
    if (!WIFEXITED(status)) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

}  // namespace zendrova
