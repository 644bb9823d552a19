#pragma once

// The small enumerations of a peer instance's settings. Each is stored as its text both in
// config.toml and in the settings JSON.

#include "zendrova/common/RawText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace zendrova {

/// How the daemon reaches other peers.
enum class LinkMode {
    automatic,   ///< the daemon chooses ("auto")
    directOnly,  ///< direct links only
    relayOnly,   ///< through a relay only
};

/// The congestion controller of the transport.
enum class Congestion {
    bbr,      ///< BBR
    cubic,    ///< CUBIC
    newreno,  ///< NewReno
};

/// The transport cipher.
enum class Cipher {
    chacha20Poly1305,  ///< ChaCha20-Poly1305
    aes256Gcm,         ///< AES-256-GCM
    aes128Gcm,         ///< AES-128-GCM
};

/// How overlay packets ride the transport.
enum class UDPMode {
    datagram,  ///< as transport datagrams
    stream,    ///< on transport streams

};

template <>
/// The stored texts of the link modes.
struct RawTextTable<LinkMode> {
    using enum LinkMode;
    /// Each mode with its text.
    static constexpr std::array<std::pair<LinkMode, std::string_view>, 3> entries{{
        {automatic, "auto"},
        {directOnly, "direct-only"},
        {relayOnly, "relay-only"},
    }};
};

template <>
/// The stored texts of the congestion controllers.
struct RawTextTable<Congestion> {
    using enum Congestion;
    /// Each controller with its text.
    static constexpr std::array<std::pair<Congestion, std::string_view>, 3> entries{{
        {bbr, "bbr"},
        {cubic, "cubic"},
        {newreno, "newreno"},
    }};
};

template <>
/// The stored texts of the ciphers.
struct RawTextTable<Cipher> {
    using enum Cipher;
    /// Each cipher with its text.
    static constexpr std::array<std::pair<Cipher, std::string_view>, 3> entries{{
        {chacha20Poly1305, "chacha20-poly1305"},
        {aes256Gcm, "aes-256-gcm"},
        {aes128Gcm, "aes-128-gcm"},
    }};
};

template <>
/// The stored texts of the UDP modes.
struct RawTextTable<UDPMode> {
    using enum UDPMode;
    /// Each mode with its text.
    static constexpr std::array<std::pair<UDPMode, std::string_view>, 2> entries{{
        {datagram, "datagram"},
        {stream, "stream"},
    }};
};

}  // namespace zendrova
