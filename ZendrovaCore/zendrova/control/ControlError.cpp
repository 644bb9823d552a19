/*
 * Gives each error case its text and tells whether the daemon replied. Both visits list every
 * alternative with no catch-all, so a case added to the variant fails to compile here until it is
 * handled.
 */
#include "zendrova/control/ControlError.hpp"

#include "zendrova/common/Overloaded.hpp"

namespace zendrova {

// The base is initialised first, so the summary is made before value is moved away.
ControlError::ControlError(Case value) : Error(summaryOf(value)), value_(std::move(value)) {}

std::string ControlError::summaryOf(const Case& value) {
    return std::visit(
        Overloaded{
            [](const ProtocolMismatch& c) {
                // Version 3 gives "protocol mismatch (daemon v3)"; the prefix holds the opening
                // bracket.
                return std::string(protocolMismatchPrefix) + std::to_string(c.daemonVersion) + ")";
            },
            [](const Transport& c) { return c.message; },
            [](const Daemon& c) { return c.message; },
            [](const NotResponding&) { return std::string(notRespondingText); },
            [](const ConnectionClosed&) { return std::string(connectionClosedText); },
            [](const MalformedResponse& c) {
                // An empty detail leaves out the colon too; otherwise the result reads like
                // "malformed response: the line is not UTF-8".
                return c.detail.empty() ? std::string(malformedResponseText)
                                        : std::string(malformedResponseText) + ": " + c.detail;
            },
            [](const TimedOut&) { return std::string(timedOutText); },
        },
        value);
}

bool ControlError::daemonAnswered() const {
    return std::visit(Overloaded{
                          [](const ProtocolMismatch&) { return true; },
                          [](const Daemon&) { return true; },
                          [](const MalformedResponse&) { return true; },
                          [](const Transport&) { return false; },
                          [](const NotResponding&) { return false; },
                          [](const ConnectionClosed&) { return false; },
                          [](const TimedOut&) { return false; },
                      },
                      value_);
}

}  // namespace zendrova
