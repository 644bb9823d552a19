/*
 * Finds copies of the command-line tool and picks one. candidates builds an ordered list of
 * absolute paths, and resolve works through such a list, asking its two callbacks which paths are
 * executable and what version each reports. probeVersion can serve as the version callback once
 * its timeout is bound: it runs a copy and passes valid UTF-8 output to parseVersion, whose
 * CLIVersion is ranked by operator<=>. The order of the list carries the preference between
 * copies, so each step keeps it.
 */
#include "zendrova/lifecycle/CLIResolver.hpp"

#include "zendrova/common/UTF8.hpp"
#include "zendrova/common/UnicodeText.hpp"
#include "zendrova/lifecycle/VersionProbe.hpp"

#include <asio/cancellation_state.hpp>
#include <asio/error.hpp>
#include <asio/this_coro.hpp>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <unordered_set>

namespace zendrova {

namespace {

constexpr std::size_t probeOutputLimit = 4096;
constexpr const char* versionFlag = "--version";

bool isNumeric(std::string_view identifier) {
    return !identifier.empty() &&
           std::all_of(identifier.begin(), identifier.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Ranks two pre-release identifiers: numbers by value, any number below any word, and words by
// their ASCII characters.
std::strong_ordering compareIdentifiers(const std::string& a, const std::string& b) {
    const bool numericA = isNumeric(a);
    const bool numericB = isNumeric(b);
    if (numericA && numericB) {
        // parseVersion lets no leading zeros through, so more digits means a larger value, and
        // equal lengths compare correctly as text. "10" beats "9" on length and "12" beats "11" on
        // text, with no conversion that could overflow.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    if (numericA != numericB) {
        return numericA ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

// Keeps empty pieces, so the result has at least one: "a::b" gives "a", "" and "b", and an empty
// text gives one empty piece. The pieces are views into the text, which must outlive them.
std::vector<std::string_view> splitAt(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) {
            return pieces;
        }
        start = end + 1;
    }
}

bool isIdentifierCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// One or more non-empty identifiers of ASCII letters, digits and "-", separated by ".".
bool isIdentifierList(std::string_view text) {
    // True at the start and after each dot, so an empty text and a leading, doubled or trailing
    // dot all fail.
    bool pieceEmpty = true;
    for (const char c : text) {
        if (c == '.') {
            if (pieceEmpty) {
                return false;
            }
            pieceEmpty = true;
        } else if (isIdentifierCharacter(c)) {
            pieceEmpty = false;
        } else {
            return false;
        }
    }
    return !pieceEmpty;
}

// "0", or digits without a leading zero.
bool isCoreNumber(std::string_view text) { return isNumeric(text) && (text.size() == 1 || text.front() != '0'); }

// Semantic version 2.0.0 syntax: three core numbers, then optionally "-" and pre-release
// identifiers, then optionally "+" and build identifiers. A plain scan in one pass: a matcher
// that recurses per character overflows a thread's stack on a long word, and any program on
// PATH chooses the word.
bool isSemanticVersion(std::string_view word) {
    // The build part is cut off first because it may contain "-" itself: in "1.0.0+a-b" the dash
    // does not start a pre-release.
    const auto plus = word.find('+');
    if (plus != std::string_view::npos && !isIdentifierList(word.substr(plus + 1))) {
        return false;
    }
    const auto withoutBuild = word.substr(0, plus);
    const auto dash = withoutBuild.find('-');
    // Only the first dash separates; later ones belong to the identifiers, as in "1.0.0-a-b".
    // Leading zeros in numeric identifiers still pass here and are rejected by parseVersion.
    if (dash != std::string_view::npos && !isIdentifierList(withoutBuild.substr(dash + 1))) {
        return false;
    }
    auto core = withoutBuild.substr(0, dash);
    for (int part = 0; part < 3; ++part) {
        const auto dot = core.find('.');
        if ((dot == std::string_view::npos) != (part == 2) || !isCoreNumber(core.substr(0, dot))) {
            return false;
        }
        core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
    }
    return true;
}

// Version probes are plain blocking calls that cannot see a cancellation, so resolve calls this
// between them to turn a pending request into an exception.
asio::awaitable<void> stopIfCancelled() {
    const auto state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
        throw std::system_error(asio::error::operation_aborted);
    }
}

}  // namespace

std::strong_ordering CLIVersion::operator<=>(const CLIVersion& other) const {
    if (const auto order = std::lexicographical_compare_three_way(core.begin(), core.end(), other.core.begin(),
                                                                  other.core.end());
        order != 0) {
        return order;
    }
    // True orders above false, so 1.2.0 ranks above 1.2.0-rc.1, and two releases with the same
    // core numbers are equal.
    if (prerelease.empty() || other.prerelease.empty()) {
        // A release outranks any of its pre-releases.
        return prerelease.empty() <=> other.prerelease.empty();
    }
    // When one list is the beginning of the other, the shorter ranks lower: 1.0.0-alpha is below
    // 1.0.0-alpha.1.
    return std::lexicographical_compare_three_way(prerelease.begin(), prerelease.end(), other.prerelease.begin(),
                                                  other.prerelease.end(), compareIdentifiers);
}

CLIResolverError::CLIResolverError(Case value) : Error(std::string(notFoundMessage)), value_(value) {}

std::vector<std::filesystem::path> CLIResolver::candidates(const EnvironmentMap& environment,
                                                           const std::filesystem::path& home) {
    std::vector<std::string> entries;
    if (const auto override = environment.find(std::string(environmentOverride)); override != environment.end()) {
        std::error_code error;
        // A relative override is taken from the current directory. If that fails, the raw text is
        // kept and the check for a leading "/" below decides whether it stays.
        const auto absolute = std::filesystem::absolute(override->second, error);
        entries.push_back(error ? override->second : absolute.string());
    }
    std::vector<std::string> directories;
    if (const auto path = environment.find("PATH"); path != environment.end()) {
        for (const auto piece : splitAt(path->second, ':')) {
            // An empty PATH piece conventionally means the current directory. It is dropped here
            // and relative directories are dropped below, so PATH adds no location that depends on
            // where the process runs.
            if (!piece.empty()) {
                directories.emplace_back(piece);
            }
        }
    }
    for (const auto& fixed : {(home / ".local/bin").string(), (home / ".cargo/bin").string(),
                              std::string("/opt/homebrew/bin"), std::string("/usr/local/bin")}) {
        directories.push_back(fixed);
    }
    for (const auto& directory : directories) {
        if (directory.starts_with('/')) {
            entries.push_back(directory + "/" + std::string(executableName));
        }
    }

    std::vector<std::filesystem::path> out;
    std::unordered_set<std::string> seen;  // a long PATH must not be rescanned for every entry
    for (const auto& entry : entries) {
        if (!entry.starts_with('/')) {
            continue;
        }
        auto resolved = resolvingSymlinks(entry);
        // The insert succeeds only for the first occurrence, so a copy reachable by several routes
        // keeps its earliest, most preferred place.
        if (seen.insert(resolved.native()).second) {
            out.push_back(std::move(resolved));
        }
    }
    return out;
}

std::optional<CLIVersion> CLIResolver::probeVersion(const std::filesystem::path& executable,
                                                    std::chrono::steady_clock::duration timeout) {
    const auto output = runVersionProbe(executable, versionFlag, std::nullopt, timeout, probeOutputLimit);
    // The bytes come from another program, so they are checked before the Unicode splitting in
    // parseVersion reads them.
    if (!output || !utf8::isValid(*output)) {
        return std::nullopt;
    }
    return parseVersion(*output);
}

std::optional<CLIVersion> CLIResolver::parseVersion(std::string_view text) {
    const auto lines = unicode::split(text, unicode::isLineBreak);
    if (lines.empty()) {
        return std::nullopt;
    }
    const auto words = unicode::split(lines.front(), unicode::isWhiteSpace);
    // Exactly two words are accepted, so a line with extra text after the version, or from a
    // differently named tool, yields no version.
    if (words.size() != 2 || words[0] != executableName) {
        return std::nullopt;
    }
    const std::string_view word = words[1];
    if (!isSemanticVersion(word)) {
        return std::nullopt;
    }
    const std::string_view withoutBuild = std::string_view(word).substr(0, word.find('+'));
    const auto dash = withoutBuild.find('-');
    const auto corePart = withoutBuild.substr(0, dash);

    CLIVersion version;
    for (const auto number : splitAt(corePart, '.')) {
        std::int64_t value = 0;
        // The syntax check does not limit the number of digits, so a core number above the 64-bit
        // range is caught here and the whole version is rejected.
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (error != std::errc() || end != number.data() + number.size()) {
            return std::nullopt;
        }
        version.core.push_back(value);
    }
    if (version.core.size() != 3) {
        return std::nullopt;
    }
    if (dash != std::string_view::npos) {
        for (const auto identifier : splitAt(withoutBuild.substr(dash + 1), '.')) {
            // "0" and "0a" are fine but "01" is not. compareIdentifiers relies on this when it
            // ranks numbers by their length.
            if (isNumeric(identifier) && identifier.size() >= 2 && identifier.front() == '0') {
                return std::nullopt;
            }
            version.prerelease.emplace_back(identifier);
        }
    }
    return version;
}

asio::awaitable<std::filesystem::path> CLIResolver::resolve(std::optional<std::filesystem::path> bundled,
                                                           std::vector<std::filesystem::path> candidates,
                                                           std::filesystem::path sibling,
                                                           std::optional<std::filesystem::path> explicitLocation,
                                                           ExecutableTest isExecutable, VersionProbe version) {
    co_await stopIfCancelled();
    // Filtering first means that the loop below probes only executable files and that front() at
    // the end is the first usable candidate.
    std::erase_if(candidates, [&](const std::filesystem::path& candidate) { return !isExecutable(candidate); });

    if (bundled && isExecutable(*bundled)) {
        auto best = version(*bundled);
        // Without a version for the bundled copy there is nothing to compare against, so it wins
        // and no candidate is probed.
        if (!best) {
            co_return *bundled;
        }
        std::filesystem::path chosen = *bundled;
        // A candidate may be a link to the bundled copy; comparing resolved paths avoids running
        // the same file twice.
        const auto resolvedBundled = resolvingSymlinks(*bundled);
        for (const auto& candidate : candidates) {
            if (resolvingSymlinks(candidate) == resolvedBundled) {
                continue;
            }
            co_await stopIfCancelled();
            // best holds a value throughout the loop, since it is replaced only by a version that
            // was read. The strict comparison keeps the bundled copy on a tie, and the earlier of
            // two equally new candidates. With 1.2.0 bundled and candidates at 1.2.0, 1.3.0 and
            // 1.3.0, the second candidate is chosen.
            if (auto candidateVersion = version(candidate); candidateVersion && *candidateVersion > *best) {
                best = std::move(candidateVersion);
                chosen = candidate;
            }
        }
        co_return chosen;
    }
    // Reached only without an executable bundled copy. From here on the order alone decides, and
    // no version is probed.
    if (explicitLocation && isExecutable(*explicitLocation)) {
        co_return *explicitLocation;
    }
    if (isExecutable(sibling)) {
        co_return sibling;
    }
    if (candidates.empty()) {
        throw CLIResolverError(CLIResolverError::Case::notFound);
    }
    co_return candidates.front();
}

}  // namespace zendrova
