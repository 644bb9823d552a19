#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zendrova {

/// The canonical text of rendezvous and relay addresses: one scheme, no default port, the
/// host's letter case as written.
struct MeshAddress {
    /// The scheme every canonical address starts with.
    static constexpr std::string_view scheme = "zendrova://";
    /// The rendezvous port an address may leave out.
    static constexpr std::uint16_t defaultRendezvousPort = 6800;
    /// The relay port an address may leave out.
    static constexpr std::uint16_t defaultRelayPort = 6900;

    /// Removes ":port" from the host part (before the first "/") when it is exactly `port`;
    /// a bracketed IPv6 host only loses a port right after its "]".
    static std::string stripDefaultPort(std::string_view text, std::uint16_t port);

    /// Trimmed, without a known scheme prefix (any letter case) or the default port, behind
    /// "zendrova://"; "" for blank text.
    static std::string canonicalRendezvous(std::string_view text);
    /// The same for a relay address, whose default port is the relay one.
    static std::string canonicalRelay(std::string_view text);


    /// The rendezvous address as shown to users: the canonical form without the scheme.
    static std::string displayRendezvous(std::string_view text);
};

}  // namespace zendrova
