#pragma once

#include "zendrova/common/RawText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace zendrova {

/// Who in a mesh may use a service of this machine. The cases are ordered from narrowest
/// to widest (off < owner < admin < member), so the built-in comparisons of the enumeration
/// say which of two levels is wider.
enum class AccessLevel {
    off,     ///< nobody
    owner,   ///< the mesh owners
    admin,   ///< owners and admins
    member,  ///< every member
};

template <>
/// The configuration texts of the access levels.
struct RawTextTable<AccessLevel> {
    using enum AccessLevel;
    /// Each level with its text.
    static constexpr std::array<std::pair<AccessLevel, std::string_view>, 4> entries{{
        {off, "off"},
        {owner, "owner"},
        {admin, "admin"},
        {member, "member"},
    }};
};

}  // namespace zendrova
