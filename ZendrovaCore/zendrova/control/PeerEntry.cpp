#include "zendrova/control/PeerEntry.hpp"

#include "zendrova/common/RawText.hpp"
#include "zendrova/control/AccessRecords.hpp"

namespace zendrova {

namespace {

std::optional<AccessLevel> levelFor(const PeerEntry& peer, std::string_view serviceKey) {
    if (!peer.access) {
        return std::nullopt;
    }
    const auto it = peer.access->find(std::string(serviceKey));
    if (it == peer.access->end()) {
        return std::nullopt;
    }
    return fromRaw<AccessLevel>(it->second);
}

}  // namespace

bool PeerEntry::advertises(std::string_view serviceKey) const {
    const auto level = levelFor(*this, serviceKey);
    return level && *level != AccessLevel::off;
}

bool PeerEntry::offers(std::string_view serviceKey, const std::optional<MemberRole>& role) const {
    const auto level = levelFor(*this, serviceKey);
    return level && admits(*level, role);
}

PeerEntry PeerEntry::fromJSON(const json::Value& v) {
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
    if (const auto* access = r.find("access")) {
        peer.access = json::readMap<std::string>(*access);
    }
    return peer;
}

json::Value PeerEntry::toJSON() const {
    json::Value out = json::Value::object();
    out["peer_id"] = peerID;
    out["display_name"] = displayName;
    json::putOptional(out, "overlay_ip", overlayIP);
    out["online"] = online;
    out["link"] = link.rawValue();
    json::putOptional(out, "rtt_ms", rttMs);
    out["in_bytes"] = inBytes;
    out["out_bytes"] = outBytes;
    out["device_type"] = deviceType;
    json::putOptional(out, "role", role);
    json::putOptional(out, "added_by", addedBy);
    json::putOptional(out, "access", access);
    return out;
}

}  // namespace zendrova
