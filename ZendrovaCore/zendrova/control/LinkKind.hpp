#pragma once

#include "zendrova/common/OpenEnumeration.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace zendrova {

enum class LinkKindCase : std::uint8_t { direct, lan, relayed, none, needsUpgrade, other };

template <>
/// The raw texts of the link kinds.
struct RawTextTable<LinkKindCase> {
    using enum LinkKindCase;
    /// Each known case with its text.
    static constexpr std::array<std::pair<LinkKindCase, std::string_view>, 5> entries{{
        {direct, "direct"},
        {lan, "lan"},
        {relayed, "relayed"},
        {none, "none"},
        {needsUpgrade, "needs_upgrade"},
    }};
};

/// How a peer of the roster is reached.
struct LinkKind : OpenEnumeration<LinkKind, LinkKindCase> {
    using OpenEnumeration::OpenEnumeration;

    /// A peer that must upgrade, or whose link this client does not know, is offered no services.
    bool permitsServices() const;
};

}  // namespace zendrova
