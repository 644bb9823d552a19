#include "zendrova/control/ControlRequest.hpp"

#include "zendrova/common/RawText.hpp"

namespace zendrova {

void ControlRequest::Invite::addKeys(json::Value& line) const {
    line["ttl_secs"] = ttlSecs;
    line["require_approval"] = requireApproval;
}

void ControlRequest::SetAccess::addKeys(json::Value& line) const {
    json::Value levels = json::Value::object();
    for (const auto& [service, level] : access) {
        levels[service] = std::string(rawValue(level));
    }
    line["access"] = std::move(levels);
}

void ControlRequest::InviteDecision::addKeys(json::Value& line) const { line["approve"] = approve; }

void ControlRequest::ForgetPeer::addKeys(json::Value& line) const { line["peer_id"] = peerID; }

void ControlRequest::Desktop::addKeys(json::Value& line) const {
    line["peer_id"] = peerID;
    line["pairing"] = pairing;
}

void ControlRequest::DesktopAudio::addKeys(json::Value& line) const { line["pairing"] = pairing; }

void ControlRequest::DesktopClipboard::addKeys(json::Value& line) const { line["pairing"] = pairing; }

void ControlRequest::MemberAdd::addKeys(json::Value& line) const {
    line["pubkey"] = pubkey;
    line["name"] = name;
}

void ControlRequest::MemberRemovePreview::addKeys(json::Value& line) const { line["peer_id"] = peerID; }

void ControlRequest::MemberRemove::addKeys(json::Value& line) const {
    line["peer_ids"] = json::Value::array();
    for (const auto& id : peerIDs) {
        line["peer_ids"].push_back(id);
    }
}

void ControlRequest::MemberRoleChange::addKeys(json::Value& line) const {
    line["peer_id"] = peerID;
    line["admin"] = admin;
}

void ControlRequest::RendezvousTarget::addKeys(json::Value& line) const {
    line["url"] = url;
    line["password"] = password;
}

std::string ControlRequest::wireLine() const {
    json::Value line = json::Value::object();
    std::visit(
        [&line](const auto& request) {
            line["method"] = std::string(request.method);
            if constexpr (requires { request.addKeys(line); }) {
                request.addKeys(line);
            }
        },
        value);
    return json::compact(line, true);
}

}  // namespace zendrova
