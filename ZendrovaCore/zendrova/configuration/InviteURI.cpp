/*
 * Turns invite text into an InviteURI or throws an InviteURIError. parse() works from the outside
 * in: it trims, checks the scheme, splits at the first "?", checks the host, decodes the query
 * into a map and then checks the parameters, so the earliest failing step decides which error the
 * caller sees. Lenient decoding never fails by itself; a bad escape stays in the value as text.
 */
#include "zendrova/configuration/InviteURI.hpp"

#include "zendrova/common/HexDigit.hpp"
#include "zendrova/common/TextTrim.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/configuration/MeshAddress.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace zendrova {

namespace {

// Percent escapes decode only when every "%" starts a two-digit hexadecimal escape and the
// result is UTF-8; otherwise the text stays as it was. Decoding goes by length: a NUL, raw or
// escaped, is an ordinary byte that the alphabet check then refuses, not the end of the value.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" ends here, while "%41" goes on to give 4 * 16
        // + 1 = 65, "A".
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int high = hexDigitValue(text[i + 1]);
        const int low = hexDigitValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked on the whole result, since one character may be spread over several escapes:
    // "%C3%A9" is valid, "%C3" alone is not.
    if (!utf8::isValid(out)) {
        return std::nullopt;
    }
    return out;
}

// "+" turns into a space before the escapes are decoded, so that an escaped plus, "%2B", survives
// as "+". If decoding is refused, the text keeps its escapes but not its pluses: "a+b%2" gives "a
// b%2".
std::string decodedQueryPart(std::string_view part) {
    std::string plusDecoded(part);
    std::replace(plusDecoded.begin(), plusDecoded.end(), '+', ' ');
    return percentDecoded(plusDecoded).value_or(plusDecoded);
}

// An item without "=" is stored with an empty value, so it counts as present. Empty items, as in
// "a=1&&b=2", are skipped.
std::map<std::string, std::string> queryParameters(std::string_view query) {
    std::map<std::string, std::string> parameters;
    while (!query.empty()) {
        const auto ampersand = query.find('&');
        const auto item = query.substr(0, ampersand);
        query = ampersand == std::string_view::npos ? std::string_view{} : query.substr(ampersand + 1);
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        const auto name = item.substr(0, equals);
        const auto value = equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
        parameters[decodedQueryPart(name)] = decodedQueryPart(value);  // a later duplicate wins
    }
    return parameters;
}

// The empty check is needed because an empty value holds no forbidden character and would
// otherwise pass.
bool isOpaqueValue(const std::string& value) {
    return !value.empty() && value.find_first_not_of(InviteURI::opaqueAlphabet) == std::string::npos;
}

const char* inviteErrorText(InviteURIError::Case kind) {
    using Case = InviteURIError::Case;
    switch (kind) {
        case Case::missingParameter: return "invite is missing a parameter";
        case Case::invalidParameter: return "invite has an invalid parameter";
        case Case::notAnInvite: return "not an invite";
        case Case::missingHost: return "invite names no rendezvous host";
    }
    // Reached only by a value that is none of the enumerators.
    return "invalid invite";
}

}  // namespace

InviteURIError::InviteURIError(Case kind, std::string parameter)
    : Error(inviteErrorText(kind)), case_(kind), parameter_(std::move(parameter)) {}

InviteURI InviteURI::parse(std::string_view text) {
    const auto raw = zendrova::text::trimWhitespace(text);
    const std::string_view scheme = MeshAddress::scheme;
    if (!zendrova::text::startsWithIgnoringASCIICase(raw, scheme)) {
        throw InviteURIError::notAnInvite();
    }
    const auto rest = raw.substr(scheme.size());
    const auto question = rest.find('?');
    const auto address = rest.substr(0, question);
    const auto query = question == std::string_view::npos ? std::string_view{} : rest.substr(question + 1);
    // The second test catches an address that starts with "/", which has a path but no host.
    if (address.empty() || address.substr(0, address.find('/')).empty()) {
        throw InviteURIError::missingHost();
    }
    const auto parameters = queryParameters(query);
    // Presence of all the parameters is settled before any value is looked at, so an invite that
    // lacks "g" and has a malformed "k" reports "g" as missing.
    for (const char* name : {meshNameParameter, hostPeerParameter, opaqueParameters[0], opaqueParameters[1],
                             opaqueParameters[2]}) {
        if (!parameters.contains(name)) {
            throw InviteURIError::missingParameter(name);
        }
    }
    // The mesh name and host peer id get no value check here: "n=" passes and yields an empty
    // meshName.
    for (const char* name : opaqueParameters) {
        if (!isOpaqueValue(parameters.at(name))) {
            throw InviteURIError::invalidParameter(name);
        }
    }
    return InviteURI{
        .rendezvousURL = MeshAddress::canonicalRendezvous(address),
        .meshName = parameters.at(meshNameParameter),
        .hostPeerID = parameters.at(hostPeerParameter),
        .raw = std::string(raw),
    };
}

}  // namespace zendrova
