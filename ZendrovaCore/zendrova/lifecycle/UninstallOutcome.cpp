/*
 * Sorts one finished helper run into completed, blocked or failed. The exit code picks the case,
 * and except for code 2 the decoded report must bear it out. What does not fit leaves the switch
 * for the shared failure message at the end, which carries the exit code and the last line of
 * standard error.
 */
#include "zendrova/lifecycle/UninstallOutcome.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/common/UnicodeText.hpp"

namespace zendrova {

namespace {

constexpr std::string_view stoppedPrefix = "Uninstall stopped at the ";
constexpr std::string_view stoppedMiddle = " step: ";
constexpr std::string_view notAccepted = "The agent helper did not accept the uninstall command.";
constexpr std::string_view unusablePrefix = "The agent helper ended without a usable result (exit ";
constexpr std::string_view unusableSuffix = ").";

// A space and the last non-empty line of standard error, trimmed of blanks and tabs; or nothing.
std::string tail(std::string_view standardError) {
    std::string last;
    for (const auto line : unicode::split(standardError, unicode::isLineBreak)) {
        if (const auto trimmed = text::trimBlanks(line); !trimmed.empty()) {
            last = std::string(trimmed);
        }
    }
    return last.empty() ? last : " " + last;
}

}  // namespace

UninstallOutcome UninstallOutcome::classify(std::int32_t exitCode, std::string_view standardOutput,
                                            std::string_view standardError, bool check) {
    const auto report = UninstallReport::decode(standardOutput);
    // A report that leaves out "check" holds an empty optional, which equals neither true nor
    // false, so it does not match either kind of run.
    const bool matches = report && report->check == check;
    switch (exitCode) {
        case 0:
            if (matches && report->ok) {
                return {Completed{report->notes}};
            }
            break;
        case 1:
            // Looser than the other cases: an error report may leave out "check", but one that
            // names the other kind of run is refused.
            if (report && (!report->check || matches) && report->error) {
                return {Failed{std::string(stoppedPrefix) + report->error->step + std::string(stoppedMiddle) +
                               report->error->message}};
            }
            break;
        case 2:
            return {Failed{std::string(notAccepted) + tail(standardError)}};
        case 3:
            // Demanding a blocker here means Blocked is not returned with an empty list.
            if (matches && !report->ok && !report->blockers.empty()) {
                return {Blocked{report->blockers}};
            }
            break;
        default:
            break;
    }
    return {Failed{std::string(unusablePrefix) + std::to_string(exitCode) + std::string(unusableSuffix) +
                   tail(standardError)}};
}

}  // namespace zendrova
