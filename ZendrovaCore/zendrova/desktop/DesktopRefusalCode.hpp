#pragma once

#include "zendrova/common/RawText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace zendrova {

/// Why a daemon refused a desktop request, as its "desktop_refused" reply names it.
enum class DesktopRefusalCode {
    selfPeer,
    noSession,
    directOnlyLocal,
    directOnlyRemote,
    refused,
    unreachable,
    protocolViolation,
    pairing,
};

template <>
/// The codes as the daemon's reply spells them.
struct RawTextTable<DesktopRefusalCode> {
    using enum DesktopRefusalCode;
    /// Each code with its text.
    static constexpr std::array<std::pair<DesktopRefusalCode, std::string_view>, 8> entries{{
        {selfPeer, "self"},
        {noSession, "no_session"},
        {directOnlyLocal, "direct_only_local"},
        {directOnlyRemote, "direct_only_remote"},
        {refused, "refused"},
        {unreachable, "unreachable"},
        {protocolViolation, "protocol"},
        {pairing, "pairing"},
    }};
};

}  // namespace zendrova
