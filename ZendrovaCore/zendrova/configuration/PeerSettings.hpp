#pragma once

// Everything the user configures for one peer instance. Stored twice: as the instance's
// [[peer]] block in config.toml (snake-case keys) and as JSON in the app's settings
// store (camel-case keys).

#include "zendrova/configuration/AccessLevel.hpp"
#include "zendrova/configuration/PeerSettingsEnums.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// Transport timings handed to the daemon through config.toml; the library stores them
/// without interpreting them. Every field is milliseconds, absent meaning the daemon's default.
struct AdvancedTuning {
    std::optional<std::uint64_t> discoveryIntervalMs;
    std::optional<std::uint64_t> punchKeepaliveMs;
    std::optional<std::uint64_t> punchMaxIdleMs;
    std::optional<std::uint64_t> sessionHealthIntervalMs;
    std::optional<std::uint64_t> reconnectBackoffMinMs;
    std::optional<std::uint64_t> reconnectBackoffMaxMs;
    std::optional<std::uint64_t> punchRetryBackoffMinMs;
    std::optional<std::uint64_t> punchRetryBackoffMaxMs;
    std::optional<std::uint64_t> wakeProbeTimeoutMs;
    std::optional<std::uint64_t> punchTimeoutMs;
    std::optional<std::uint64_t> reflexiveTimeoutMs;

    /// One field with its two keys; `fields` lists all of them in declaration order.
    struct Field {
        std::string_view tomlKey;
        std::string_view jsonKey;
        std::optional<std::uint64_t> AdvancedTuning::*member;
    };
    static const std::array<Field, 11> fields;


    /// Field-wise equality.
    bool operator==(const AdvancedTuning&) const = default;
};

struct PeerSettings {
    std::string instance;
    std::string displayName;
    std::vector<std::string> rendezvousEndpoints;
    std::optional<std::string> rendezvousDialURL;
    std::string meshName;
    std::uint64_t meshNameRev = 0;
    std::string overlayCIDR;
    LinkMode linkMode = LinkMode::automatic;
    std::vector<std::string> relayEndpoints;
    bool enableTUN = false;
    std::uint16_t mtu = defaultMTU;
    AccessLevel shellAccess = AccessLevel::off;
    std::string shellUser;
    bool shellAllowRoot = false;
    AccessLevel desktopAccess = AccessLevel::off;
    std::string exportRoot;
    AccessLevel filesAccess = AccessLevel::off;
    AccessLevel filesWriteAccess = AccessLevel::off;
    bool exportNFS = false;
    bool nfsStrictSync = false;
    std::vector<std::string> exposePorts;  ///< ExposePorts entries
    AccessLevel portsAccess = AccessLevel::off;
    std::int64_t txDupSmall = 0;
    std::optional<Congestion> congestion;
    std::optional<Cipher> cipher;
    std::optional<std::uint64_t> quicTimeoutMs;
    std::optional<UDPMode> udpMode;
    AdvancedTuning advanced;

    static constexpr std::uint16_t defaultMTU = 1400;
    /// The MTUs user interfaces offer; the record itself takes any 16-bit value.
    struct MTURange {
        std::uint16_t lowerBound;
        std::uint16_t upperBound;
        constexpr bool contains(std::uint16_t value) const { return lowerBound <= value && value <= upperBound; }
    };
    static constexpr MTURange mtuRange{576, 9000};

    PeerSettings() = default;
    /// A record with every default for the named instance.
    explicit PeerSettings(std::string instance) : instance(std::move(instance)) {}

    /// The settings of a [[peer]] block and its legacy peer.web_service sections. Nothing
    /// fails: unknown or invalid values take the field's default. Only `instance` is taken
    /// from `base`.
    static PeerSettings decodeBlock(std::string_view block, const std::vector<std::string>& webServiceSections,
                                    const PeerSettings& base);


    /// TUN needs the privileged helper.
    bool needsHelper() const { return enableTUN; }

    /// The user a remote shell runs as: shellUser, or `current` when it is empty.
    std::string effectiveShellUser(std::string_view current) const;

    /// Canonical endpoint texts: rendezvous entries (blank ones kept as ""), the dial URL and
    /// relay entries (blank ones removed).
    void normalizeAddresses();

    /// This working copy with the endpoint list a configuration write stored (`effective`) when
    /// its list is still the `submitted` one; otherwise unchanged. Defined with
    /// ConfigWriteReconciler.
    PeerSettings reconcilingConfigWrite(const PeerSettings& submitted, const PeerSettings& effective) const;

    /// Field-wise equality.
    bool operator==(const PeerSettings&) const = default;
};

/// Consistency of the access levels with each other.
struct AccessValidation {
    /// The first problem in the words the interface shows, or nothing.
    static std::optional<std::string> problem(const PeerSettings& settings);
};

/// The POSIX shell command that opens the mesh shell to a peer.
struct PeerShellCommand {
    /// The text in single quotes, safe as one word for a POSIX shell.
    static std::string quote(std::string_view text);

    /// "exec" of `runner` with `loginShell`, running the command-line tool with a fixed HOME
    /// to open the shell to `peerID` on `instance`. Every word is quoted.
    static std::string command(std::string_view runner, std::string_view cli, std::string_view home,
                               std::string_view instance, std::string_view peerID, std::string_view loginShell);
};

}  // namespace zendrova
