#pragma once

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
    std::optional<std::uint64_t> discoveryIntervalMs;      ///< `discovery_interval_ms`
    std::optional<std::uint64_t> punchKeepaliveMs;         ///< `punch_keepalive_ms`
    std::optional<std::uint64_t> punchMaxIdleMs;           ///< `punch_max_idle_ms`
    std::optional<std::uint64_t> sessionHealthIntervalMs;  ///< `session_health_interval_ms`
    std::optional<std::uint64_t> reconnectBackoffMinMs;    ///< `reconnect_backoff_min_ms`
    std::optional<std::uint64_t> reconnectBackoffMaxMs;    ///< `reconnect_backoff_max_ms`
    std::optional<std::uint64_t> punchRetryBackoffMinMs;   ///< `punch_retry_backoff_min_ms`
    std::optional<std::uint64_t> punchRetryBackoffMaxMs;   ///< `punch_retry_backoff_max_ms`
    std::optional<std::uint64_t> wakeProbeTimeoutMs;       ///< `wake_probe_timeout_ms`
    std::optional<std::uint64_t> punchTimeoutMs;           ///< `punch_timeout_ms`
    std::optional<std::uint64_t> reflexiveTimeoutMs;       ///< `reflexive_timeout_ms`

    /// One field with its two keys; `fields` lists all of them in declaration order.
    struct Field {
        std::string_view tomlKey;  ///< the key in the [[peer]] block
        std::string_view jsonKey;  ///< the key in the settings JSON
        std::optional<std::uint64_t> AdvancedTuning::*member;  ///< the field itself
    };
    /// Every field with its keys, in declaration order.
    static const std::array<Field, 11> fields;


    /// Field-wise equality.
    bool operator==(const AdvancedTuning&) const = default;
};

/// Everything the user configures for one peer instance. Stored twice: as the instance's
/// [[peer]] block in config.toml (snake-case keys) and as JSON in the app's settings
/// store (camel-case keys).
struct PeerSettings {
    std::string instance;                          ///< the instance's name, `name`
    std::string displayName;                       ///< this peer's name in the mesh
    std::vector<std::string> rendezvousEndpoints;  ///< rendezvous server addresses
    std::optional<std::string> rendezvousDialURL;  ///< `rendezvous_dial_url`; absent without the key
    std::string meshName;                          ///< the mesh's name
    std::uint64_t meshNameRev = 0;                 ///< the revision of the mesh's name
    std::string overlayCIDR;                       ///< the overlay network's address range, `overlay_cidr`
    LinkMode linkMode = LinkMode::automatic;       ///< how the daemon reaches other peers
    std::vector<std::string> relayEndpoints;       ///< relay server addresses
    bool enableTUN = false;                        ///< use a TUN device; needs the privileged helper
    std::uint16_t mtu = defaultMTU;                ///< the overlay MTU, in bytes
    AccessLevel shellAccess = AccessLevel::off;    ///< who may open a shell on this machine
    std::string shellUser;                         ///< the user remote shells run as; "" for the current one
    bool shellAllowRoot = false;                   ///< whether remote shells may run as root
    AccessLevel desktopAccess = AccessLevel::off;  ///< who may use this machine's desktop
    std::string exportRoot;                        ///< the directory the file service shares
    AccessLevel filesAccess = AccessLevel::off;    ///< who may read the shared files
    AccessLevel filesWriteAccess = AccessLevel::off;  ///< who may write them; never wider than filesAccess
    bool exportNFS = false;                        ///< `export_nfs`: also share the files over NFS
    bool nfsStrictSync = false;                    ///< `nfs_strict_sync`, handed to the daemon
    std::vector<std::string> exposePorts;  ///< ExposePorts entries
    AccessLevel portsAccess = AccessLevel::off;    ///< who may reach the exposed ports

    std::int64_t txDupSmall = 0;                   ///< `tx_dup_small`, handed to the daemon; 0 leaves it out
    std::optional<Congestion> congestion;          ///< the congestion controller; absent for the daemon's
    std::optional<Cipher> cipher;                  ///< the transport cipher; absent for the daemon's
    std::optional<std::uint64_t> quicTimeoutMs;    ///< `quic_timeout_ms`, milliseconds; absent for the daemon's
    std::optional<UDPMode> udpMode;                ///< how packets ride the transport; absent for the daemon's
    AdvancedTuning advanced;                       ///< transport timings, flat in the block

    /// The MTU of a new record, in bytes.
    static constexpr std::uint16_t defaultMTU = 1400;
    /// The MTUs user interfaces offer; the record itself takes any 16-bit value.
    struct MTURange {
        std::uint16_t lowerBound;  ///< the smallest MTU offered
        std::uint16_t upperBound;  ///< the largest MTU offered
        /// Whether `value` lies in the range, both ends included.
        constexpr bool contains(std::uint16_t value) const { return lowerBound <= value && value <= upperBound; }
    };
    /// The MTUs offered, 576 to 9000 bytes.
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
