#pragma once

// Who in a mesh may use a service of this machine. The cases are ordered from narrowest
// to widest (off < owner < admin < member), so the built-in comparisons of the enumeration
// say which of two levels is wider.

#include "zendrova/common/RawText.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace zendrova {

enum class AccessLevel {
    off,     ///< nobody
    owner,   ///< the mesh owners
    admin,   ///< owners and admins
    member,  ///< every member
};

template <>
struct RawTextTable<AccessLevel> {
    using enum AccessLevel;
    static constexpr std::array<std::pair<AccessLevel, std::string_view>, 4> entries{{
        {off, "off"},
        {owner, "owner"},
        {admin, "admin"},
        {member, "member"},
    }};
};

}  // namespace zendrova
