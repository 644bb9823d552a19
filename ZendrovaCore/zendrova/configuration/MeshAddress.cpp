#include "zendrova/configuration/MeshAddress.hpp"

#include "zendrova/common/TextTrim.hpp"

#include <array>

namespace zendrova {

namespace {

// Tried in this order, without regard to letter case.
constexpr std::array<std::string_view, 3> knownSchemes{MeshAddress::scheme, "quic://", "rstun://"};

// Steps shared by the canonical and display forms: trim, drop a known scheme, drop the
// default port. Empty when the text is blank.
std::string bareAddress(std::string_view text, std::uint16_t port) {
    auto trimmed = text::trimWhitespace(text);
    for (const auto prefix : knownSchemes) {
        if (text::startsWithIgnoringASCIICase(trimmed, prefix)) {
            trimmed.remove_prefix(prefix.size());
            // At most one scheme is dropped; a second one behind it stays in the address.
            break;
        }
    }
    return MeshAddress::stripDefaultPort(trimmed, port);
}

std::string canonical(std::string_view text, std::uint16_t port) {
    if (text::trimWhitespace(text).empty()) {
        return "";
    }
    return std::string(MeshAddress::scheme) + bareAddress(text, port);
}

}  // namespace

std::string MeshAddress::stripDefaultPort(std::string_view text, std::uint16_t port) {
    // Without a "/", find gives npos, and the minimum makes the whole text the host part.
    const auto slash = std::min(text.find('/'), text.size());
    const auto host = text.substr(0, slash);
    const auto rest = text.substr(slash);
    std::size_t separator = std::string_view::npos;
    // The colons inside the brackets belong to the address, so "[::1]:6800" becomes "[::1]" for
    // port 6800 and "[::1]" stays as it is.
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close != std::string_view::npos && close + 1 < host.size() && host[close + 1] == ':') {
            separator = close + 1;
        }
    } else {
        separator = host.rfind(':');
    }
    // The port is compared as text: for 6800, "host:6800/x" becomes "host/x", while "host:06800"
    // keeps its port.
    if (separator != std::string_view::npos && host.substr(separator + 1) == std::to_string(port)) {
        return std::string(host.substr(0, separator)) + std::string(rest);
    }
    return std::string(text);
}

std::string MeshAddress::canonicalRendezvous(std::string_view text) { return canonical(text, defaultRendezvousPort); }

std::string MeshAddress::canonicalRelay(std::string_view text) { return canonical(text, defaultRelayPort); }

std::string MeshAddress::displayRendezvous(std::string_view text) { return bareAddress(text, defaultRendezvousPort); }

}  // namespace zendrova
