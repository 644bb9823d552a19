#include "zendrova/control/EnrollOutcome.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/common/UnicodeText.hpp"
#include "zendrova/common/UTF8.hpp"

#include <optional>

namespace zendrova {

namespace {

std::optional<std::string_view> errorDetails(std::string_view line) {
    const auto trimmed = text::trimBlanks(line);
    // The prefix is plain ASCII and no other character lower-cases to one of its letters, so an
    // ASCII comparison of the first bytes is the lower-cased comparison.
    if (!text::startsWithIgnoringASCIICase(trimmed, EnrollOutcome::errorPrefix)) {
        return std::nullopt;
    }
    const auto rest = text::trimBlanks(trimmed.substr(EnrollOutcome::errorPrefix.size()));
    if (rest.empty()) {
        return std::nullopt;
    }
    return rest;
}

}  // namespace

EnrollOutcome EnrollOutcome::from(std::int32_t exitCode, std::string_view errorOutput) {
    if (exitCode == 0) {
        return {Succeeded{}};
    }
    // The details reach the user interface, so they must be text: stray bytes become U+FFFD.
    const auto text = utf8::repaired(errorOutput);
    const auto lines = unicode::split(text, unicode::isLineBreak);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (const auto details = errorDetails(*line)) {
            return {Failed{std::string(*details)}};
        }
    }
    return {Failed{std::string(fallbackDetails)}};
}

}  // namespace zendrova
