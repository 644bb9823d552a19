// Arbitrary probe output up to the 4096 bytes the probe reads, as the command-line tool's version
// line and as the agent helper's version text. Parsing runs on a thread with a small stack, so
// work that recurses per character overflows here rather than passing on the fuzzer's large
// main stack.
//
// The tool's line parses exactly when its first line is "zendrova" and a word that follows the
// semantic-version grammar (checked here without a regular expression) with no numeric
// pre-release identifier led by a zero; the version written back out parses to itself, and the
// ordering agrees with equality. The agent helper's text parses exactly when it is 1 to 9 digits
// and at most one trailing line feed.

#include "FuzzProperty.hpp"

#include "zendrova/common/UnicodeText.hpp"
#include "zendrova/lifecycle/AgentHelperLocator.hpp"
#include "zendrova/lifecycle/CLIResolver.hpp"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace {

using namespace zendrova;
using fuzz::check;

constexpr std::size_t probeReadLimit = 4096;
constexpr std::size_t parserStack = 256 * 1024;

bool isDigits(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentifier(std::string_view s) {
    return !s.empty() && std::ranges::all_of(s, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

bool allDotted(std::string_view s, bool (*part)(std::string_view)) {
    return std::ranges::all_of(fuzz::fields(s, '.'), part);
}

// The version a word stands for, when it follows the grammar and every number fits.
std::optional<CLIVersion> expectedVersion(std::string_view word) {
    const auto plus = word.find('+');
    if (plus != std::string_view::npos && !allDotted(word.substr(plus + 1), isIdentifier)) {
        return std::nullopt;
    }
    const auto main = word.substr(0, plus);
    const auto dash = main.find('-');
    CLIVersion version;
    for (const auto number : fuzz::fields(main.substr(0, dash), '.')) {
        std::int64_t value = 0;
        if (!isDigits(number) || (number.size() > 1 && number.front() == '0') ||
            std::from_chars(number.data(), number.data() + number.size(), value).ec !=
                std::errc()) {
            return std::nullopt;
        }
        version.core.push_back(value);
    }
    if (version.core.size() != 3) {
        return std::nullopt;
    }
    if (dash != std::string_view::npos) {
        const auto prerelease = main.substr(dash + 1);
        if (!allDotted(prerelease, isIdentifier)) {
            return std::nullopt;
        }
        for (const auto identifier : fuzz::fields(prerelease, '.')) {
            if (isDigits(identifier) && identifier.size() > 1 && identifier.front() == '0') {
                return std::nullopt;
            }
            version.prerelease.emplace_back(identifier);
        }
    }
    return version;
}

std::optional<CLIVersion> expectedLine(std::string_view text) {
    const auto lines = unicode::split(text, unicode::isLineBreak);
    if (lines.empty()) {
        return std::nullopt;
    }
    const auto words = unicode::split(lines.front(), unicode::isWhiteSpace);
    if (words.size() != 2 || words[0] != "zendrova") {
        return std::nullopt;
    }
    return expectedVersion(words[1]);
}

std::string written(const CLIVersion& version) {
    std::string text = "zendrova " + std::to_string(version.core[0]) + "." +
                       std::to_string(version.core[1]) + "." + std::to_string(version.core[2]);
    for (std::size_t i = 0; i < version.prerelease.size(); ++i) {
        text += (i == 0 ? "-" : ".") + version.prerelease[i];
    }
    return text + "\n";
}

std::optional<int> expectedHelperVersion(std::string_view text) {
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
    }
    int value = 0;
    if (!isDigits(text) || text.size() > 9) {
        return std::nullopt;
    }
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

void checkAll(std::string_view text) {
    const auto version = CLIResolver::parseVersion(text);
    check(version == expectedLine(text));
    if (version) {
        const auto again = CLIResolver::parseVersion(written(*version));
        check(again == version);
        check((*version <=> *again) == std::strong_ordering::equal);
        // Against a neighbour: a release with the next patch number.
        CLIVersion next{{version->core[0], version->core[1], version->core[2] + 1}, {}};
        if (version->core[2] < INT64_MAX) {
            check(*version < next && next > *version && !(next < *version));
        }
        CLIVersion release{version->core, {}};
        check(version->prerelease.empty() ? *version == release : *version < release);
    }
    check(AgentHelperLocator::parseVersion(text) == expectedHelperVersion(text));
}

struct Job {
    std::string_view text;
};

void* run(void* argument) {
    checkAll(static_cast<Job*>(argument)->text);
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > probeReadLimit) {
        return 0;
    }
    Job job{std::string_view(reinterpret_cast<const char*>(data), size)};
    pthread_attr_t attributes;
    check(pthread_attr_init(&attributes) == 0);
    check(pthread_attr_setstacksize(&attributes, parserStack) == 0);
    pthread_t thread;
    check(pthread_create(&thread, &attributes, run, &job) == 0);
    check(pthread_join(thread, nullptr) == 0);
    pthread_attr_destroy(&attributes);
    return 0;
}
