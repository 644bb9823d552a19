// Arbitrary text as an invite: parsing ends in an invite or an InviteURIError, never anything
// else. An accepted invite holds what the text says: the trimmed text, the canonical address,
// and the "n" and "h" values decoded as a plain query reader decodes them, with "k", "t" and "g"
// present and made of the base32 alphabet; a refusal names the first rule the text breaks.
// The input is also written into a well-formed invite as its mesh name, which must come back
// whole, NUL bytes included. The same bytes drive the renewal decisions.

#include "FuzzProperty.hpp"

#include "zendrova/common/HexDigit.hpp"
#include "zendrova/common/TextTrim.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/configuration/InviteRenewal.hpp"
#include "zendrova/configuration/InviteURI.hpp"
#include "zendrova/configuration/MeshAddress.hpp"

#include <map>
#include <optional>
#include <string>

namespace {

using namespace zendrova;
using fuzz::check;

// "+" as a blank, then percent escapes; a malformed escape or a result that is not UTF-8 keeps
// the text with only the "+" replaced.
std::string queryDecoded(std::string_view part) {
    std::string plus(part);
    for (auto& c : plus) {
        c = c == '+' ? ' ' : c;
    }
    std::string decoded;
    for (std::size_t i = 0; i < plus.size(); ++i) {
        if (plus[i] != '%') {
            decoded += plus[i];
            continue;
        }
        if (i + 2 >= plus.size() || hexDigitValue(plus[i + 1]) < 0 || hexDigitValue(plus[i + 2]) < 0) {
            return plus;
        }
        decoded += static_cast<char>(hexDigitValue(plus[i + 1]) * 16 + hexDigitValue(plus[i + 2]));
        i += 2;
    }
    return utf8::isValid(decoded) ? decoded : plus;
}

std::map<std::string, std::string> query(std::string_view text) {
    std::map<std::string, std::string> parameters;
    for (const auto item : fuzz::fields(text, '&')) {
        if (item.empty()) {
            continue;
        }
        const auto equals = item.find('=');
        const auto value =
            equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1);
        parameters[queryDecoded(item.substr(0, equals))] = queryDecoded(value);
    }
    return parameters;
}

bool isBase32(const std::string& value) {
    return !value.empty() &&
           value.find_first_not_of(InviteURI::opaqueAlphabet) == std::string::npos;
}

// What parse must give for the text, worked out from the rules one by one.
struct Expected {
    std::optional<InviteURIError> error;
    InviteURI invite;
};

Expected expected(std::string_view text) {
    const auto raw = text::trimWhitespace(text);
    if (!text::startsWithIgnoringASCIICase(raw, MeshAddress::scheme)) {
        return {InviteURIError::notAnInvite(), {}};
    }
    const auto rest = raw.substr(MeshAddress::scheme.size());
    const auto question = rest.find('?');
    const auto address = rest.substr(0, question);
    if (address.empty() || address.front() == '/') {
        return {InviteURIError::missingHost(), {}};
    }
    const auto parameters =
        query(question == std::string_view::npos ? "" : rest.substr(question + 1));
    for (const char* name : {"n", "h", "k", "t", "g"}) {
        if (!parameters.contains(name)) {
            return {InviteURIError::missingParameter(name), {}};
        }
    }
    for (const char* name : {"k", "t", "g"}) {
        if (!isBase32(parameters.at(name))) {
            return {InviteURIError::invalidParameter(name), {}};
        }
    }
    return {std::nullopt, InviteURI{MeshAddress::canonicalRendezvous(address), parameters.at("n"),
                                    parameters.at("h"), std::string(raw)}};
}

std::string percentEncoded(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_') {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

void checkParse(std::string_view text) {
    const auto want = expected(text);
    try {
        const auto invite = InviteURI::parse(text);
        check(!want.error && invite == want.invite);
        check(invite.rendezvousURL.starts_with(MeshAddress::scheme));
    } catch (const InviteURIError& error) {
        check(want.error && error == *want.error);
    }
}

// Renewal: `renew` from an expiry only 5 s or more after the previous one, `tooSoon` only
// within them, `none` while a join request waits; a decision renews only a refused request
// during which the invite expired.
void checkRenewal(std::string_view steps) {
    InviteRenewal renewal;
    std::optional<InviteRenewal::Clock::time_point> lastRenew;
    bool expiredWhilePending = false;
    auto now = InviteRenewal::Clock::time_point{};
    for (const char step : steps) {
        const auto byte = static_cast<unsigned char>(step);
        now += std::chrono::milliseconds((byte >> 2) * 150) - std::chrono::seconds(1);
        const bool flag = (byte & 2) != 0;
        switch (byte & 1 ? 2 : (byte >> 7)) {
            case 0: {
                const auto action = renewal.expired(flag, now);
                if (flag) {
                    check(action == InviteRenewal::Action::none);
                    expiredWhilePending = true;
                } else if (lastRenew && now < *lastRenew + InviteRenewal::minExpiryInterval) {
                    check(action == InviteRenewal::Action::tooSoon);
                } else {
                    check(action == InviteRenewal::Action::renew);
                    lastRenew = now;
                }
                break;
            }
            case 1:
                check(renewal.decided(flag) == (expiredWhilePending && !flag
                                                    ? InviteRenewal::Action::renew
                                                    : InviteRenewal::Action::none));
                expiredWhilePending = false;
                break;
            default:
                renewal.renewed();
                expiredWhilePending = false;
                break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkParse(input);

    if (utf8::isValid(input)) {
        const std::string text = "zendrova://rv.example.net:6800/?n=" + percentEncoded(input) +
                                 "&h=" + percentEncoded(input) + "&k=abc&t=234567&g=zz";
        const auto invite = InviteURI::parse(text);
        check(invite.meshName == input && invite.hostPeerID == input);
        check(invite.rendezvousURL == "zendrova://rv.example.net/");
    }

    checkRenewal(input);
    return 0;
}
