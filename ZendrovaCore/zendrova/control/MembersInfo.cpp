/*
 * Turns the daemon's JSON membership records into plain structs, one fromJSON overload per record.
 * The unused std::type_identity argument picks the overload, as overloads cannot differ in return
 * type alone. The three row types insist on a peer_id, while MemberRemoval has a default for both
 * its keys.
 */
#include "zendrova/control/MembersInfo.hpp"

#include "zendrova/control/ControlJson.hpp"

namespace zendrova {

MemberRow fromJSON(const json::Value& v, std::type_identity<MemberRow>) {
    const json::ObjectReader r(v);
    MemberRow row;
    row.peerID = r.required<std::string>("peer_id");
    row.name = r.defaulted<std::string>("name", {});
    row.role = r.defaulted<MemberRole>("role", MemberRole::Case::member);
    row.addedBy = r.defaulted<std::string>("added_by", {});
    row.addedMs = r.defaulted<std::uint64_t>("added_ms", 0);
    row.online = r.defaulted<bool>("online", false);
    // Kept optional, so that a daemon that says nothing stays distinct from one that reports
    // false.
    row.synced = r.optional<bool>("synced");
    row.grantedBy = r.requiredArray<std::string>("granted_by");
    row.adders = r.requiredArray<std::string>("adders");
    return row;
}

RemovedRow fromJSON(const json::Value& v, std::type_identity<RemovedRow>) {
    const json::ObjectReader r(v);
    // The values fill the struct by position, so this order must follow the declaration order in
    // RemovedRow; swapping name and by would still compile.
    return {r.required<std::string>("peer_id"), r.defaulted<std::string>("name", {}),
            r.defaulted<std::string>("by", {}), r.defaulted<std::uint64_t>("at_ms", 0)};
}

PreviewRow fromJSON(const json::Value& v, std::type_identity<PreviewRow>) {
    const json::ObjectReader r(v);
    PreviewRow row;
    row.peerID = r.required<std::string>("peer_id");
    row.name = r.defaulted<std::string>("name", {});
    row.role = r.defaulted<MemberRole>("role", MemberRole::Case::member);
    row.addedBy = r.defaulted<std::string>("added_by", {});
    row.depth = r.defaulted<std::uint32_t>("depth", 0);
    row.online = r.defaulted<bool>("online", false);
    row.removable = r.defaulted<bool>("removable", false);
    row.reason = r.optional<std::string>("reason");
    return row;
}

MemberRemoval fromJSON(const json::Value& v, std::type_identity<MemberRemoval>) {
    const json::ObjectReader r(v);
    return {r.defaulted<std::string>("by", {}), r.defaulted<std::uint64_t>("at_ms", 0)};
}

}  // namespace zendrova
