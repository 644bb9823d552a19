#pragma once

#include "zendrova/common/OpenEnumeration.hpp"

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace zendrova {

enum class MemberRoleCase : std::uint8_t { owner, admin, member, other };

template <>
/// The raw texts of the member roles.
struct RawTextTable<MemberRoleCase> {
    using enum MemberRoleCase;
    /// Each known case with its text.
    static constexpr std::array<std::pair<MemberRoleCase, std::string_view>, 3> entries{{
        {owner, "owner"},
        {admin, "admin"},
        {member, "member"},
    }};
};

/// A member's standing in its mesh.
struct MemberRole : OpenEnumeration<MemberRole, MemberRoleCase> {
    using OpenEnumeration::OpenEnumeration;

    /// Whether the member owns or administers the mesh.
    bool isOwnerOrAdmin() const { return is(Case::owner) || is(Case::admin); }
};

}  // namespace zendrova
