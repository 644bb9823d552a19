/*
 * Starts a program with posix_spawn, lets the caller read its output line by line and end its
 * input, and reaps it. The constructor either leaves a running child or throws. After that, pid_
 * tells whether the child still has to be reaped, and the destructor kills and reaps it if the
 * caller has not waited for it.
 */
#pragma once

// A fixture program run as a separate process, with pipes to its standard input and output.

#include "zendrova/platform/UniqueFd.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace zendrova::test {

class PipedProgram {
public:
    // The first argument must be the path of the program, since posix_spawn does not search PATH.
    explicit PipedProgram(std::vector<std::string> arguments) {
        int input[2];
        int output[2];
        // With O_CLOEXEC the child keeps only the two ends duplicated onto its standard streams,
        // as dup2 clears the flag on the copies. Otherwise it would also hold the writing end of
        // its own input and never see it end.
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        // The child's ends are local, so the parent's copies close when the constructor returns.
        // An open copy of the output's writing end would keep readLine from ever seeing the end of
        // output.
        UniqueFd childInput(input[0]);
        UniqueFd childOutput(output[1]);
        input_ = UniqueFd(input[1]);
        output_ = UniqueFd(output[0]);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, childInput.get(), STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, childOutput.get(), STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            // The pointers refer to the strings in arguments, which stay alive until the spawn has
            // returned.
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        // posix_spawn returns the error number itself instead of setting errno.
        const int error = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (error != 0) {
            throw std::runtime_error("cannot start " + arguments[0]);
        }
    }
    ~PipedProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // A copy would signal and reap the same process a second time.
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;

    // The next line of the child's output without its line feed; "" at end of output.
    std::string readLine() {
        std::string line;
        char c;
        // Reading single bytes leaves everything after the line feed in the pipe for the next
        // call. An empty line also gives "", just like the end of output.
        while (::read(output_.get(), &c, 1) == 1 && c != '\n') {
            line += c;
        }
        return line;
    }
    void closeInput() { input_.reset(); }
    // Use this only before wait(), which resets pid_ to -1.
    void kill(int signal) { ::kill(pid_, signal); }

    // The raw wait status.
    int wait() {
        int status = 0;
        // A signal may interrupt the wait, which is then simply repeated.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Marks the child as reaped, so the destructor does not signal a process id that may since
        // belong to another process.
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    UniqueFd input_;
    UniqueFd output_;
};

// The macro has to be defined by the build for each target that includes this header.
inline const char* configWriterProgram() { return ZENDROVA_CONFIG_WRITER; }

}  // namespace zendrova::test
