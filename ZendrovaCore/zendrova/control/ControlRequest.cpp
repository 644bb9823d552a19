/*
 * Turns a request into the JSON object sent to a daemon. wireLine visits the variant, writes the
 * case's method and lets overload resolution pick the addKeys that adds the payload to the same
 * object. A case without a matching overload does not compile, which is why even requests without
 * a payload have one.
 */
#include "zendrova/control/ControlRequest.hpp"

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/common/RawText.hpp"

namespace zendrova {

namespace {

using Q = ControlRequest;

// Each request's payload, as further keys of its line.
void addKeys(json::Value& line, const Q::Invite& r) {
    line["ttl_secs"] = r.ttlSecs;
    line["require_approval"] = r.requireApproval;
}

void addKeys(json::Value& line, const Q::SetAccess& r) {
    // An empty map still sends "access" as an empty object, so the key is always there.
    json::Value levels = json::Value::object();
    for (const auto& [service, level] : r.access) {
        levels[service] = std::string(rawValue(level));
    }
    line["access"] = std::move(levels);
}

void addKeys(json::Value& line, const Q::InviteDecision& r) { line["approve"] = r.approve; }

void addKeys(json::Value& line, const Q::ForgetPeer& r) { line["peer_id"] = r.peerID; }

void addKeys(json::Value& line, const Q::Desktop& r) {
    line["peer_id"] = r.peerID;
    line["pairing"] = r.pairing;
}

void addKeys(json::Value& line, const Q::DesktopAudio& r) { line["pairing"] = r.pairing; }

void addKeys(json::Value& line, const Q::DesktopClipboard& r) { line["pairing"] = r.pairing; }

void addKeys(json::Value& line, const Q::MemberAdd& r) {
    line["pubkey"] = r.pubkey;
    line["name"] = r.name;
}

void addKeys(json::Value& line, const Q::MemberRemovePreview& r) { line["peer_id"] = r.peerID; }

void addKeys(json::Value& line, const Q::MemberRemove& r) {
    // Assigned before the loop so that an empty list is sent as [] rather than leaving the key
    // out.
    line["peer_ids"] = json::Value::array();
    for (const auto& id : r.peerIDs) {
        line["peer_ids"].push_back(id);
    }
}

void addKeys(json::Value& line, const Q::MemberRoleChange& r) {
    line["peer_id"] = r.peerID;
    line["admin"] = r.admin;
}

// Serves the check, migrate and set requests, which derive from this payload type; only their
// method texts tell them apart on the wire.
void addKeys(json::Value& line, const Q::RendezvousTarget& r) {
    line["url"] = r.url;
    line["password"] = r.password;
}

// The requests that are their method alone.
void addKeys(json::Value&, const Q::Hello&) {}
void addKeys(json::Value&, const Q::ListPeers&) {}
void addKeys(json::Value&, const Q::Status&) {}
void addKeys(json::Value&, const Q::Access&) {}
void addKeys(json::Value&, const Q::Shutdown&) {}
void addKeys(json::Value&, const Q::Members&) {}

}  // namespace

std::string ControlRequest::wireLine() const {
    json::Value line = json::Value::object();
    std::visit(
        [&line](const auto& request) {
            line["method"] = std::string(request.method);
            addKeys(line, request);
        },
        value);
    return json::compact(line, true);
}

}  // namespace zendrova
