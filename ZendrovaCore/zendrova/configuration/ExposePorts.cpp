/*
 * Converts lists of exposed ports between typed text, separate entries and web services, and finds
 * the first mistake in them. An entry is a port item with an optional access level after '@';
 * split() takes the level off before the item is examined. For checking, problem() cuts its input
 * with parse(), strips levels with split() and hands each item to itemProblem(), which reads it
 * through readItem(). One set of ports runs through the whole check, so duplicates are found
 * across entries.
 */
#include "zendrova/configuration/ExposePorts.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/configuration/TOML.hpp"

#include <algorithm>
#include <array>
#include <set>

namespace zendrova {

namespace {

constexpr std::string_view allEntry = "all";
constexpr char levelMark = '@';
constexpr std::string_view entrySeparator = ", ";
constexpr std::array<std::string_view, 2> schemes{"https://", "http://"};
constexpr std::string_view httpsScheme = schemes[0];
constexpr std::string_view httpScheme = schemes[1];
constexpr std::string_view encodedComma = "%2C";

// Folds ASCII letters only, so ALL and All match whatever the locale. The size test comes first
// because std::equal would otherwise read past allEntry.
bool isAll(std::string_view item) {
    return item.size() == allEntry.size() &&
           std::equal(item.begin(), item.end(), allEntry.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}

// What problem() needs to know of one item.
struct ServiceParts {
    // Absent when the port text is no integer or is 0.
    std::optional<std::uint16_t> port;
    bool namesService = true;  // false for "port=" with neither name nor path
    bool hasEquals = false;
};

ServiceParts readItem(std::string_view item) {
    for (const auto scheme : schemes) {
        if (item.starts_with(scheme)) {
            item.remove_prefix(scheme.size());
            break;
        }
    }
    ServiceParts parts;
    const auto equals = item.find('=');
    // Without '=' the position is npos, so substr takes the whole item.
    auto portText = text::trimBlanks(item.substr(0, equals));
    if (const auto colon = portText.rfind(':'); colon != std::string_view::npos) {
        portText = portText.substr(colon + 1);
    }
    if (const auto port = TOML::integer<std::uint16_t>(portText); port && *port != 0) {
        parts.port = port;
    }
    if (equals != std::string_view::npos) {
        parts.hasEquals = true;
        const auto service = item.substr(equals + 1);
        // The first colon ends the name; later ones belong to the path, as in "Wiki:/a:b".
        const auto colon = service.find(':');
        const auto name = text::trimBlanks(service.substr(0, colon));
        const auto path = colon == std::string_view::npos ? std::string_view{} : text::trimBlanks(service.substr(colon + 1));
        parts.namesService = !name.empty() || !path.empty();
    }
    return parts;
}

// The problem of one item (without its level suffix), remembering its port in `seen`.
std::optional<std::string> itemProblem(std::string_view item, std::set<std::uint16_t>& seen) {
    // This entry has no port, so it is accepted before the port checks and leaves nothing in the
    // set.
    if (isAll(item)) {
        return std::nullopt;
    }
    const auto parts = readItem(item);
    std::string quoted;
    quoted.reserve(item.size() + 2);
    quoted += '\'';
    quoted += item;
    quoted += '\'';
    // Must precede the duplicate check, which dereferences the port.
    if (!parts.port) {
        return "invalid port in " + quoted;
    }
    if (parts.hasEquals && !parts.namesService) {
        return quoted + " names no service after '='";
    }
    if (!seen.insert(*parts.port).second) {
        return "port " + std::to_string(*parts.port) + " is exposed more than once (in " + quoted + ")";
    }
    return std::nullopt;
}

std::string replacingAll(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> ExposePorts::parse(std::string_view text) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // At start == size the last piece is empty and gets dropped; the next start lies beyond the
    // size and ends the loop. "80,,443" gives two entries.
    while (start <= text.size()) {
        const auto end = std::min(text.find_first_of(",\n", start), text.size());
        // Whitespace includes the carriage return of text typed with CRLF line ends.
        if (const auto piece = text::trimWhitespace(text.substr(start, end - start)); !piece.empty()) {
            entries.emplace_back(piece);
        }
        start = end + 1;
    }
    return entries;
}

std::string ExposePorts::format(const std::vector<std::string>& entries) {
    std::string text;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) {
            text += entrySeparator;
        }
        text += entries[i];
    }
    return text;
}

// Cuts at the last '@', and only if a known level follows. Otherwise the entry comes back whole
// and untrimmed, with its '@' still in the spec.
ExposePorts::Split ExposePorts::split(std::string_view entry) {
    const auto mark = entry.rfind(levelMark);
    if (mark != std::string_view::npos) {
        if (const auto level = fromRaw<AccessLevel>(entry.substr(mark + 1))) {
            return {std::string(text::trimBlanks(entry.substr(0, mark))), level};
        }
    }
    return {std::string(entry), std::nullopt};
}

// A level already on the spec is replaced, or removed when none is given, so levels never pile up.
std::string ExposePorts::entry(std::string_view spec, std::optional<AccessLevel> level) {
    auto bare = split(spec).spec;
    if (level) {
        bare += levelMark;
        bare += rawValue(*level);
    }
    return bare;
}

std::string ExposePorts::spec(const WebService& service) {
    std::string name = service.name;
    // In a name, a comma would split the entry in parse() and a colon would start the path in
    // readItem(), so both become spaces.
    std::replace(name.begin(), name.end(), ',', ' ');
    std::replace(name.begin(), name.end(), ':', ' ');
    const auto trimmedName = text::trimBlanks(name);
    // A comma in the path would also split the entry; "/a,b" becomes "/a%2Cb".
    const auto path = replacingAll(service.path, ',', encodedComma);
    std::string result(service.tls ? httpsScheme : httpScheme);
    result += std::to_string(service.port);
    // Stops before '=', since itemProblem() refuses an item with nothing after it.
    if (trimmedName.empty() && path.empty()) {
        return result;
    }
    result += '=';
    result += trimmedName;
    if (!path.empty()) {
        result += ':';
        result += path;
    }
    return result;
}

std::optional<std::string> ExposePorts::problem(const std::vector<std::string>& entries) {
    std::set<std::uint16_t> seen;
    for (const auto& element : entries) {
        // An element may itself hold several entries, so each is parsed again: "80, 443" followed
        // by "443" reports port 443 as exposed twice.
        for (const auto& piece : parse(element)) {
            if (auto found = itemProblem(split(piece).spec, seen)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

}  // namespace zendrova
