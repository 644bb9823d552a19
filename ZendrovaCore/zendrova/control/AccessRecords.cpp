/*
 * Decides which roles an access level lets through and reads levels from JSON, where a text that
 * is no level does not fail the whole read.
 */
#include "zendrova/control/AccessRecords.hpp"

#include "zendrova/control/ControlJson.hpp"

#include "zendrova/common/RawTextJSON.hpp"

namespace zendrova {

// Levels widen from off to member: an admin passes admin and member but not owner.
bool admits(AccessLevel level, const std::optional<MemberRole>& role) {
    if (!role) {
        return false;
    }
    switch (level) {
        case AccessLevel::off:
            return false;
        case AccessLevel::owner:
            return role->is(MemberRole::Case::owner);
        case AccessLevel::admin:
            return role->isOwnerOrAdmin();
        case AccessLevel::member:
            return role->isOwnerOrAdmin() || role->is(MemberRole::Case::member);
    }
    // Reached only by a value that matches none of the cases, which admits nobody.
    return false;
}

std::map<std::string, AccessLevel> readAccessLevels(const json::Value& object) {
    std::map<std::string, AccessLevel> levels;
    for (const auto& [key, text] : json::readMap<std::string>(object)) {
        // An entry whose text is no level is left out of the map, while the others are kept.
        if (const auto level = fromRaw<AccessLevel>(text)) {
            levels.emplace(key, *level);
        }
    }
    return levels;
}

PortAccess fromJSON(const json::Value& v, std::type_identity<PortAccess>) {
    const json::ObjectReader r(v);
    return {r.required<std::uint16_t>("port"), json::lenientRaw<AccessLevel>(r, "level")};
}

}  // namespace zendrova
