/*
 * Converts roster peers from and to JSON and answers whether a peer offers a service. Access
 * levels stay in the map as the text received; levelFor translates one only when advertises or
 * offers asks, so toJSON can write back even texts that name no known level.
 */
#include "zendrova/control/PeerEntry.hpp"

#include "zendrova/control/ControlJson.hpp"

#include "zendrova/common/RawText.hpp"
#include "zendrova/control/AccessRecords.hpp"

namespace zendrova {

namespace {

// A peer without an access map, and a key that is not in it, both give nothing, which the two
// callers read as not offered.
std::optional<AccessLevel> levelFor(const PeerEntry& peer, std::string_view serviceKey) {
    if (!peer.access) {
        return std::nullopt;
    }
    // The map's default comparator takes no string_view, hence the temporary string.
    const auto it = peer.access->find(std::string(serviceKey));
    if (it == peer.access->end()) {
        return std::nullopt;
    }
    return fromRaw<AccessLevel>(it->second);
}

}  // namespace

bool PeerEntry::advertises(std::string_view serviceKey) const {
    const auto level = levelFor(*this, serviceKey);
    // A key listed at off counts the same as a missing key.
    return level && *level != AccessLevel::off;
}

bool PeerEntry::offers(std::string_view serviceKey, const std::optional<MemberRole>& role) const {
    const auto level = levelFor(*this, serviceKey);
    return level && admits(*level, role);
}

PeerEntry fromJSON(const json::Value& v, std::type_identity<PeerEntry>) {
    const json::ObjectReader r(v);
    PeerEntry peer;
    peer.peerID = r.required<std::string>("peer_id");
    peer.displayName = r.defaulted<std::string>("display_name", {});
    peer.overlayIP = r.optional<std::string>("overlay_ip");
    peer.online = r.defaulted<bool>("online", false);
    peer.link = r.defaulted<LinkKind>("link", LinkKind::Case::none);
    peer.rttMs = r.optional<std::uint32_t>("rtt_ms");
    peer.inBytes = r.defaulted<std::uint64_t>("in_bytes", 0);
    peer.outBytes = r.defaulted<std::uint64_t>("out_bytes", 0);
    peer.deviceType = r.defaulted<std::string>("device_type", {});
    peer.role = r.optional<MemberRole>("role");
    peer.addedBy = r.optional<std::string>("added_by");
    peer.access = r.optionalMap<std::string>("access");
    return peer;
}

// Writes the same twelve keys that fromJSON reads, so a renamed key must change in both.
json::Value toJSON(const PeerEntry& record) {
    json::Value out = json::Value::object();
    out["peer_id"] = record.peerID;
    out["display_name"] = record.displayName;
    json::putOptional(out, "overlay_ip", record.overlayIP);
    out["online"] = record.online;
    out["link"] = record.link.rawValue();
    json::putOptional(out, "rtt_ms", record.rttMs);
    out["in_bytes"] = record.inBytes;
    out["out_bytes"] = record.outBytes;
    out["device_type"] = record.deviceType;
    json::putOptional(out, "role", record.role);
    json::putOptional(out, "added_by", record.addedBy);
    json::putOptional(out, "access", record.access);
    return out;
}

}  // namespace zendrova
