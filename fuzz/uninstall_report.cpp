// Arbitrary agent helper runs: an exit status, standard output and standard error. Every run maps
// to exactly one outcome, the one the first matching rule names: completed only for status 0 with
// a matching ok report, step-stopped only for status 1 with an error, not-accepted for status 2,
// blocked only for status 3 with blockers, and otherwise the generic failure with its status and
// one trimmed line of standard error at most. Blanks and line breaks around the report change
// nothing, and a report spread over lines is none.
//
// Input: "<status> <c|r>", a NUL, standard output, a NUL, standard error.

#include "FuzzProperty.hpp"

#include "zendrova/common/UnicodeText.hpp"
#include "zendrova/lifecycle/UninstallOutcome.hpp"

#include <charconv>
#include <string>

namespace {

using namespace zendrova;
using fuzz::check;

bool hasLineBreak(std::string_view text) {
    return unicode::containsLineBreak(text);
}

// A generic or not-accepted message ends in nothing or one space and a trimmed single line.
void checkTail(std::string_view message, std::string_view head) {
    check(message.starts_with(head));
    const auto tail = message.substr(head.size());
    if (tail.empty()) {
        return;
    }
    check(tail.size() >= 2 && tail.front() == ' ' && tail[1] != ' ' && tail[1] != '\t' &&
          tail.back() != ' ' && tail.back() != '\t' && !hasLineBreak(tail));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto first = input.find('\0');
    const auto header = input.substr(0, first);
    const auto rest =
        first == std::string_view::npos ? std::string_view{} : input.substr(first + 1);
    const auto second = rest.find('\0');
    const auto standardOutput = rest.substr(0, second);
    const auto standardError =
        second == std::string_view::npos ? std::string_view{} : rest.substr(second + 1);
    std::int32_t status = 0;
    const auto [end, error] = std::from_chars(header.data(), header.data() + header.size(), status);
    const bool checkRun = error == std::errc() && end != header.data() + header.size() &&
                          end[0] == ' ' && end + 1 != header.data() + header.size() &&
                          end[1] == 'c';

    const auto report = UninstallReport::decode(standardOutput);
    check(UninstallReport::decode(" \t\r\n" + std::string(standardOutput) + "\n\n ") == report);
    if (report) {
        check(!hasLineBreak(unicode::trimmedWhiteSpace(standardOutput)));
    }

    const auto outcome =
        UninstallOutcome::classify(status, standardOutput, standardError, checkRun);
    const bool matches = report && report->check == checkRun;
    const std::string generic =
        "The agent helper ended without a usable result (exit " + std::to_string(status) + ").";
    if (const auto* completed = std::get_if<UninstallOutcome::Completed>(&outcome.value)) {
        check(status == 0 && matches && report->ok && completed->notes == report->notes);
    } else if (const auto* blocked = std::get_if<UninstallOutcome::Blocked>(&outcome.value)) {
        check(status == 3 && matches && !report->ok && !blocked->blockers.empty() &&
              blocked->blockers == report->blockers);
    } else {
        const auto& message = std::get<UninstallOutcome::Failed>(outcome.value).message;
        if (status == 2) {
            checkTail(message, "The agent helper did not accept the uninstall command.");
        } else if (status == 1 && report && (!report->check || matches) && report->error) {
            check(message == "Uninstall stopped at the " + report->error->step +
                                 " step: " + report->error->message);
        } else {
            // None of the specific rules applied.
            check(!(status == 0 && matches && report->ok));
            check(!(status == 3 && matches && !report->ok && !report->blockers.empty()));
            checkTail(message, generic);
        }
    }
    return 0;
}
