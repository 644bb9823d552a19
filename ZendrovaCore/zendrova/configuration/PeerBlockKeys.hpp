// Internal to the library: not installed.
#pragma once

// The keys of a [[peer]] block in config.toml, written once for the renderer and the decoder.

#include <string_view>

namespace zendrova::PeerBlockKey {

// Rendered from settings.instance. decodeBlock does not read it back: it takes the instance from
// its base argument instead.
inline constexpr std::string_view name = "name";
inline constexpr std::string_view displayName = "display_name";
inline constexpr std::string_view rendezvousEndpoints = "rendezvous_endpoints";
inline constexpr std::string_view rendezvousDialURL = "rendezvous_dial_url";
// Not a field that decodeBlock fills. The renderer gets the password as a separate argument, and
// PeerLogin reads it from the block.
inline constexpr std::string_view password = "password";
inline constexpr std::string_view meshName = "mesh_name";
// Written only when it is not 0, and a missing key reads as 0, so both sides must keep 0 as the
// "no revision" value.
inline constexpr std::string_view meshNameRev = "mesh_name_rev";
inline constexpr std::string_view overlayCIDR = "overlay_cidr";
inline constexpr std::string_view linkMode = "link_mode";
inline constexpr std::string_view relayEndpoints = "relay_endpoints";
inline constexpr std::string_view enableTUN = "enable_tun";
// The text must equal the matching entry of PeerBlockRenderer::accessKeys; static assertions in
// the renderer compare the five access keys.
inline constexpr std::string_view shellAccess = "shell_access";
inline constexpr std::string_view shellUser = "shell_user";
inline constexpr std::string_view shellAllowRoot = "shell_allow_root";
inline constexpr std::string_view desktopAccess = "desktop_access";
inline constexpr std::string_view exportRoot = "export_root";
inline constexpr std::string_view filesAccess = "files_access";
inline constexpr std::string_view filesWriteAccess = "files_write_access";
inline constexpr std::string_view exportNFS = "export_nfs";
inline constexpr std::string_view nfsStrictSync = "nfs_strict_sync";
inline constexpr std::string_view exposePorts = "expose_ports";
inline constexpr std::string_view portsAccess = "ports_access";
inline constexpr std::string_view txDupSmall = "tx_dup_small";
inline constexpr std::string_view congestion = "congestion";
inline constexpr std::string_view cipher = "cipher";
inline constexpr std::string_view mtu = "mtu";
inline constexpr std::string_view quicTimeoutMs = "quic_timeout_ms";
inline constexpr std::string_view udpMode = "udp_mode";
// From here to reflexiveTimeoutMs the keys reach the renderer and the decoder through
// AdvancedTuning::fields. A new tuning key needs a row in that table, not a line in render or
// decodeBlock.
inline constexpr std::string_view discoveryIntervalMs = "discovery_interval_ms";
inline constexpr std::string_view punchKeepaliveMs = "punch_keepalive_ms";
inline constexpr std::string_view punchMaxIdleMs = "punch_max_idle_ms";
inline constexpr std::string_view sessionHealthIntervalMs = "session_health_interval_ms";
inline constexpr std::string_view reconnectBackoffMinMs = "reconnect_backoff_min_ms";
inline constexpr std::string_view reconnectBackoffMaxMs = "reconnect_backoff_max_ms";
inline constexpr std::string_view punchRetryBackoffMinMs = "punch_retry_backoff_min_ms";
inline constexpr std::string_view punchRetryBackoffMaxMs = "punch_retry_backoff_max_ms";
inline constexpr std::string_view wakeProbeTimeoutMs = "wake_probe_timeout_ms";
inline constexpr std::string_view punchTimeoutMs = "punch_timeout_ms";
inline constexpr std::string_view reflexiveTimeoutMs = "reflexive_timeout_ms";

// Keys older builds wrote; removed on the next rewrite.
inline constexpr std::string_view relayURL = "relay_url";
// Still decoded: when udp_mode is missing or unknown, true here means datagram and any other value
// means stream.
inline constexpr std::string_view udpUnreliable = "udp_unreliable";
inline constexpr std::string_view exportWrite = "export_write";
inline constexpr std::string_view allowDesktopControl = "allow_desktop_control";
// PeerLogin looks only at whether this key is present, not at its value, to decide if a rewrite
// must be refused.
inline constexpr std::string_view meshKey = "mesh_key";
inline constexpr std::string_view allowShell = "allow_shell";
inline constexpr std::string_view allowDesktop = "allow_desktop";
inline constexpr std::string_view memberAccess = "member_access";
inline constexpr std::string_view exportMode = "export_mode";
inline constexpr std::string_view authPolicy = "auth_policy";
inline constexpr std::string_view allowlist = "allowlist";

// Keys of a legacy peer.web_service section.
inline constexpr std::string_view webServicePort = "port";
// The same text as the peer's own name key. The two do not clash because each web service section
// is parsed into its own set of values.
inline constexpr std::string_view webServiceName = "name";
inline constexpr std::string_view webServicePath = "path";
inline constexpr std::string_view webServiceTLS = "tls";

}  // namespace zendrova::PeerBlockKey
