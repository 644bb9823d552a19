#pragma once

// The small enumerations of a peer instance's settings. Each is stored as its text both in
// config.toml and in the settings JSON.

#include "zendrova/common/RawText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace zendrova {

/// How the daemon reaches other peers.
enum class LinkMode { automatic, directOnly, relayOnly };

/// The congestion controller of the transport.
enum class Congestion { bbr, cubic, newreno };

/// The transport cipher.
enum class Cipher { chacha20Poly1305, aes256Gcm, aes128Gcm };

/// How overlay packets ride the transport.
enum class UDPMode { datagram, stream };

template <>
struct RawTextTable<LinkMode> {
    using enum LinkMode;
    static constexpr std::array<std::pair<LinkMode, std::string_view>, 3> entries{{
        {automatic, "auto"},
        {directOnly, "direct-only"},
        {relayOnly, "relay-only"},
    }};
};

template <>
struct RawTextTable<Congestion> {
    using enum Congestion;
    static constexpr std::array<std::pair<Congestion, std::string_view>, 3> entries{{
        {bbr, "bbr"},
        {cubic, "cubic"},
        {newreno, "newreno"},
    }};
};

template <>
struct RawTextTable<Cipher> {
    using enum Cipher;
    static constexpr std::array<std::pair<Cipher, std::string_view>, 3> entries{{
        {chacha20Poly1305, "chacha20-poly1305"},
        {aes256Gcm, "aes-256-gcm"},
        {aes128Gcm, "aes-128-gcm"},
    }};
};

template <>
struct RawTextTable<UDPMode> {
    using enum UDPMode;
    static constexpr std::array<std::pair<UDPMode, std::string_view>, 2> entries{{
        {datagram, "datagram"},
        {stream, "stream"},
    }};
};

}  // namespace zendrova
