#include "zendrova/lifecycle/AgentHelperCommand.hpp"

namespace zendrova::AgentHelperCommand {

namespace {
constexpr const char* uninstallCommand = "uninstall";
constexpr const char* allFlag = "--all";
}  // namespace

std::vector<std::string> checkArguments() { return {uninstallCommand, allFlag, "--check"}; }

std::vector<std::string> versionArguments() { return {"version"}; }

std::vector<std::string> runArguments(bool force) {
    std::vector<std::string> arguments{uninstallCommand, allFlag};
    if (force) {
        arguments.emplace_back("--force");
    }
    return arguments;
}

EnvironmentMap environment(EnvironmentMap inheriting, const std::filesystem::path& home) {
    inheriting["HOME"] = home.string();
    inheriting.erase("ZENDROVA_COOP_ROOT");
    inheriting.erase("ZENDROVA_COOP_SKIP_LAUNCHD");
    return inheriting;
}

UninstallOutcome run(const std::filesystem::path& helper, bool check, bool force, EnvironmentMap inheriting,
                     const std::filesystem::path& home, std::chrono::nanoseconds deadline) {
    const auto result = ChildProcess::run({
        .executable = helper,
        .arguments = check ? checkArguments() : runArguments(force),
        .environment = environment(std::move(inheriting), home),
        .timeLimit = deadline,
        .outputLimit = stdoutLimit,
        .captureStandardError = true,
    });
    // A death by signal (or the kill at the time limit) is an abnormal end whatever was printed:
    // it is classified as the shell reports it, 128 plus the signal, which no accepted exit status
    // equals, so a SIGINT cannot read as "not accepted" nor a half-finished report as a result.
    const int status = result.termination == ChildProcess::Termination::exited ? result.code : 128 + result.code;
    return UninstallOutcome::classify(status, result.standardOutput, result.standardError, check);
}

}  // namespace zendrova::AgentHelperCommand
