/*
 * Runs a program once to read what it prints, and resolves symbolic links in a path; both turn
 * failures into a plain return value.
 */
#include "zendrova/lifecycle/VersionProbe.hpp"

#include <exception>

namespace zendrova {

std::optional<std::string> runVersionProbe(const std::filesystem::path& executable, const std::string& argument,
                                           std::optional<EnvironmentMap> environment,
                                           std::chrono::steady_clock::duration timeout, std::size_t outputLimit) {
    try {
        auto result = ChildProcess::run({
            .executable = executable,
            .arguments = {argument},
            .environment = std::move(environment),
            .timeLimit = timeout,
            .outputLimit = outputLimit,
        });
        // Also false after a signal or a time-out, so output from a run cut short is dropped.
        if (!result.exitedWith(0)) {
            return std::nullopt;
        }
        return std::move(result.standardOutput);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::filesystem::path resolvingSymlinks(const std::filesystem::path& path) {
    std::error_code error;
    // Accepts a path whose last parts do not exist. On an error, "/a/../b" becomes "/b" by text
    // alone, with no link followed.
    auto resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : resolved;
}

}  // namespace zendrova
