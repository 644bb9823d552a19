/*
 * Decodes one reply line into a typed ControlResponse. decode checks the encoding, parses the
 * JSON, reads the keys into an Envelope and then picks the reply by its kind; statusFrom,
 * membersFrom and progressFrom build the larger ones. They move values out of the Envelope, so one
 * Envelope serves a single reply. Apart from the leniently read "code", a key of the wrong type
 * raises the JSON reader's error, while a key that only some kinds require raises ControlError
 * malformedResponse when absent.
 */
#include "zendrova/control/ControlResponse.hpp"

#include "zendrova/configuration/ConfigurationJson.hpp"
#include "zendrova/control/ControlJson.hpp"
#include "zendrova/common/RawText.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/control/ControlError.hpp"

#include <map>

namespace zendrova {

namespace {

template <typename T>
using Maybe = std::optional<T>;

// Every key a reply line may carry, read with its type whatever the kind: a key of the
// wrong type fails the whole line, even where the kind does not use it.
struct Envelope {
    // Decides which other fields are used. It must stay in place while they are moved out, since
    // decode refers to it until the end.
    std::string kind;
    Maybe<std::uint32_t> protocolVersion;
    Maybe<std::string> message;
    Maybe<std::string> relay;
    Maybe<bool> rendezvousLive;
    Maybe<std::string> peerID;
    Maybe<std::string> displayName;
    Maybe<std::string> rendezvous;
    Maybe<std::vector<std::string>> rendezvousEndpoints;
    Maybe<std::string> overlayIP;
    Maybe<bool> connected;
    Maybe<std::uint64_t> uptimeMs;
    Maybe<std::string> linkMode;
    Maybe<bool> privileged, tun, shell, files, nfs;
    Maybe<bool> desktop, desktopControl, desktopHosting, desktopScreenRecording, desktopAccessibility;
    Maybe<std::string> desktopVirtualDisplay;
    Maybe<std::vector<WebService>> webServices;
    Maybe<std::string> registrationRefusal;
    Maybe<bool> desktopViewer;
    Maybe<std::int32_t> codeNumber;  // "code" read leniently as a number
    Maybe<std::string> codeText;     // and, separately, as text
    Maybe<std::string> uri;
    Maybe<std::uint64_t> expiresSecs;
    Maybe<std::string> step;
    Maybe<bool> approved;
    Maybe<std::string> reason;
    Maybe<std::string> meshID;
    Maybe<std::string> meshName;
    Maybe<MemberRole> role;
    Maybe<MemberRole> ownRole;
    Maybe<std::string> owner;
    Maybe<std::vector<MemberRow>> members;
    // At most one of this and removal is set, depending on the shape of the value.
    Maybe<std::vector<RemovedRow>> removedRows;  // "removed" as an array
    Maybe<MemberRemoval> removal;                // "removed" as one object
    Maybe<std::string> membersFP;
    Maybe<bool> syncedWithRendezvous;
    Maybe<std::uint64_t> entries, bytes, limitBytes;
    Maybe<std::vector<PreviewRow>> rows;
    Maybe<bool> reachable, login, uploaded;
    Maybe<std::vector<std::string>> warnings;
    Maybe<RendezvousMove> rendezvousMove;
    Maybe<std::map<std::string, std::string>> access;
    Maybe<std::vector<PortAccess>> portAccess;
    Maybe<std::string> allPortsAccess;
    Maybe<bool> restartRequired;
    Maybe<bool> ok;

    explicit Envelope(const json::ObjectReader& r);
};

// A reading that is absent, rather than failing, when the value has another type or range.
template <typename Read>
auto lenient(const json::Value* value, Read read) -> Maybe<decltype(read(*value))> {
    // An absent key and an unreadable value give the same result, so callers cannot tell them
    // apart.
    if (value == nullptr) {
        return std::nullopt;
    }
    // Only DecodeError is swallowed; any other exception passes through.
    try {
        return read(*value);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

Envelope::Envelope(const json::ObjectReader& r) : kind(r.required<std::string>("kind")) {
    protocolVersion = r.optional<std::uint32_t>("protocol_version");
    message = r.optional<std::string>("message");
    relay = r.optional<std::string>("relay");
    rendezvousLive = r.optional<bool>("rendezvous_live");
    peerID = r.optional<std::string>("peer_id");
    displayName = r.optional<std::string>("display_name");
    rendezvous = r.optional<std::string>("rendezvous");
    rendezvousEndpoints = r.optionalArray<std::string>("rendezvous_endpoints");
    overlayIP = r.optional<std::string>("overlay_ip");
    connected = r.optional<bool>("connected");
    uptimeMs = r.optional<std::uint64_t>("uptime_ms");
    linkMode = r.optional<std::string>("link_mode");
    privileged = r.optional<bool>("privileged");
    tun = r.optional<bool>("tun");
    shell = r.optional<bool>("shell");
    files = r.optional<bool>("files");
    nfs = r.optional<bool>("nfs");
    desktop = r.optional<bool>("desktop");
    desktopControl = r.optional<bool>("desktop_control");
    desktopHosting = r.optional<bool>("desktop_hosting");
    desktopScreenRecording = r.optional<bool>("desktop_screen_recording");
    desktopAccessibility = r.optional<bool>("desktop_accessibility");
    desktopVirtualDisplay = r.optional<std::string>("desktop_virtual_display");
    webServices = r.optionalArray<WebService>("web_services");
    registrationRefusal = r.optional<std::string>("registration_refusal");
    desktopViewer = r.optional<bool>("desktop_viewer");
    const json::Value* code = r.find("code");
    // With "code": 7 only codeNumber is set, and with "code": "busy" only codeText; a list sets
    // neither and still does not fail the line.
    codeNumber = lenient(code, json::read<std::int32_t>);
    codeText = lenient(code, json::read<std::string>);
    uri = r.optional<std::string>("uri");
    expiresSecs = r.optional<std::uint64_t>("expires_secs");
    step = r.optional<std::string>("step");
    approved = r.optional<bool>("approved");
    reason = r.optional<std::string>("reason");
    meshID = r.optional<std::string>("mesh_id");
    meshName = r.optional<std::string>("mesh_name");
    role = r.optional<MemberRole>("role");
    ownRole = r.optional<MemberRole>("own_role");
    owner = r.optional<std::string>("owner");
    members = r.optionalArray<MemberRow>("members");
    if (const json::Value* removed = r.find("removed")) {
        // Members replies list removed peers; a status reply names this peer's own removal.
        removedRows = lenient(removed, json::readArray<RemovedRow>);
        // The array form is tried first and its failure kept quiet; a value that fits neither form
        // fails the line with the error of this second read.
        if (!removedRows) {
            removal = json::read<MemberRemoval>(*removed);
        }
    }
    membersFP = r.optional<std::string>("members_fp");
    syncedWithRendezvous = r.optional<bool>("synced_with_rendezvous");
    entries = r.optional<std::uint64_t>("entries");
    bytes = r.optional<std::uint64_t>("bytes");
    limitBytes = r.optional<std::uint64_t>("limit_bytes");
    rows = r.optionalArray<PreviewRow>("rows");
    reachable = r.optional<bool>("reachable");
    login = r.optional<bool>("login");
    uploaded = r.optional<bool>("uploaded");
    warnings = r.optionalArray<std::string>("warnings");
    rendezvousMove = r.optional<RendezvousMove>("rendezvous_move");
    // Kept as texts here, so a level this client does not know is dropped later by knownLevels
    // instead of failing the line.
    access = r.optionalMap<std::string>("access");
    portAccess = r.optionalArray<PortAccess>("port_access");
    allPortsAccess = r.optional<std::string>("all_ports_access");
    restartRequired = r.optional<bool>("restart_required");
    ok = r.optional<bool>("ok");
}

ControlError missingKey(std::string_view key) {
    return ControlError::malformedResponse("key \"" + std::string(key) + "\" is missing");
}

// A key the reply's kind requires.
template <typename T>
T needed(Maybe<T>& value, std::string_view key) {
    if (!value) {
        throw missingKey(key);
    }
    // Moves the value out but leaves the optional engaged, so a second call for the same field
    // would pass the check and return a moved-from value.
    return std::move(*value);
}

std::map<std::string, AccessLevel> knownLevels(const Maybe<std::map<std::string, std::string>>& access) {
    std::map<std::string, AccessLevel> levels;
    if (access) {
        for (const auto& [service, text] : *access) {
            // Of three services with one unknown level, two remain. A missing map and a map
            // without known levels both give an empty result, so a caller that must tell them
            // apart has to test the optional first.
            if (const auto level = fromRaw<AccessLevel>(text)) {
                levels.emplace(service, *level);
            }
        }
    }
    return levels;
}

// Keys are demanded in the order written, and the first absent one is named in the error: a reply
// without "peer_id" and "tun" reports only "peer_id".
StatusInfo statusFrom(Envelope& e) {
    StatusInfo s;
    s.peerID = needed(e.peerID, "peer_id");
    s.displayName = needed(e.displayName, "display_name");
    s.rendezvous = needed(e.rendezvous, "rendezvous");
    s.rendezvousEndpoints = needed(e.rendezvousEndpoints, "rendezvous_endpoints");
    s.overlayIP = std::move(e.overlayIP);
    s.connected = needed(e.connected, "connected");
    s.uptimeMs = needed(e.uptimeMs, "uptime_ms");
    s.linkMode = needed(e.linkMode, "link_mode");
    s.privileged = needed(e.privileged, "privileged");
    s.tun = needed(e.tun, "tun");
    s.shell = needed(e.shell, "shell");
    s.files = needed(e.files, "files");
    s.nfs = needed(e.nfs, "nfs");
    // The desktop flags read as false when absent, unlike the flags above, whose absence fails the
    // reply.
    s.desktop = e.desktop.value_or(false);
    s.desktopControl = e.desktopControl.value_or(false);
    s.desktopHosting = e.desktopHosting.value_or(false);
    s.desktopScreenRecording = e.desktopScreenRecording.value_or(false);
    s.desktopAccessibility = e.desktopAccessibility.value_or(false);
    if (e.desktopVirtualDisplay) {
        s.desktopVirtualDisplay = DesktopVirtualDisplayStatus::fromRaw(*e.desktopVirtualDisplay);
    }
    s.webServices = needed(e.webServices, "web_services");
    s.registrationRefusal = std::move(e.registrationRefusal);
    s.desktopViewer = e.desktopViewer.value_or(false);
    // An empty mesh_id counts as absent, so a meshID set here is never an empty text.
    if (e.meshID && !e.meshID->empty()) {
        s.meshID = std::move(e.meshID);
    }
    s.role = std::move(e.role);
    s.membersFP = std::move(e.membersFP);
    // Set only when "removed" came as one object; an array went to removedRows and is ignored
    // here.
    s.removed = std::move(e.removal);
    s.rendezvousMove = std::move(e.rendezvousMove);
    s.access = knownLevels(e.access);
    s.portAccess = std::move(e.portAccess).value_or(std::vector<PortAccess>{});
    if (e.allPortsAccess) {
        // A text naming no known level leaves this empty, the same as an absent key.
        s.allPortsAccess = fromRaw<AccessLevel>(*e.allPortsAccess);
    }
    return s;
}

// Only the mesh id and the member list are required; the rest fall back to empty texts, zeros,
// false, an empty list or the plain member role. Unlike statusFrom, this accepts an empty mesh_id
// as it is.
MembersInfo membersFrom(Envelope& e) {
    MembersInfo m;
    m.meshID = needed(e.meshID, "mesh_id");
    m.members = needed(e.members, "members");
    m.meshName = std::move(e.meshName).value_or(std::string{});
    m.ownRole = std::move(e.ownRole).value_or(MemberRole::Case::member);
    m.owner = std::move(e.owner).value_or(std::string{});
    // Taken from the array form only; a "removed" object leaves the list empty.
    m.removed = std::move(e.removedRows).value_or(std::vector<RemovedRow>{});
    m.membersFP = std::move(e.membersFP).value_or(std::string{});
    m.syncedWithRendezvous = e.syncedWithRendezvous.value_or(false);
    m.entries = e.entries.value_or(0);
    m.bytes = e.bytes.value_or(0);
    m.limitBytes = e.limitBytes.value_or(0);
    return m;
}

// Compares the step text with each known step and returns nothing when no progress can be made of
// it, which decode turns into a malformedResponse error. Apart from the reason of an end, missing
// details are filled with defaults.
Maybe<InviteProgress> progressFrom(Envelope& e) {
    using P = InviteProgress;
    if (!e.step) {
        return std::nullopt;
    }
    // A reference, with e.step left in place: decode looks at it afterwards to choose its error
    // text.
    const std::string& step = *e.step;
    auto text = [](Maybe<std::string>& value) { return std::move(value).value_or(std::string{}); };
    if (step == P::Scanned::step) {
        return P{P::Scanned{}};
    }
    if (step == P::ApprovalRequested::step) {
        return P{P::ApprovalRequested{text(e.peerID), text(e.displayName)}};
    }
    if (step == P::Decided::step) {
        return P{P::Decided{e.approved.value_or(false)}};
    }
    if (step == P::Joined::step) {
        return P{P::Joined{text(e.peerID), text(e.displayName)}};
    }
    if (step == P::Role::step) {
        return P{P::Role{text(e.peerID), std::move(e.role).value_or(MemberRole::Case::member),
                         e.ok.value_or(false), text(e.message)}};
    }
    // An end needs a reason this client knows; without one, control falls through to the empty
    // result, so the reply fails instead of ending for a made-up reason.
    if (step == P::Ended::step && e.reason) {
        if (const auto reason = fromRaw<InviteEnd>(*e.reason)) {
            return P{P::Ended{*reason}};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view ControlResponse::kind() const {
    // The visitor takes the reply by reference: with a copy, a view of a string held in the reply
    // would dangle on return.
    return std::visit([](const auto& reply) -> std::string_view { return reply.kind; }, value);
}

ControlResponse ControlResponse::decode(std::string_view line) {
    // Checked before parsing, so bad bytes raise ControlError rather than an error of the JSON
    // reader.
    if (!utf8::isValid(line)) {
        throw ControlError::malformedResponse("the line is not UTF-8");
    }
    const json::Value root = json::parse(line);
    const json::ObjectReader reader(root);
    // Types are checked here, before the kind is looked at, so a line with both a wrong type and a
    // missing key reports the wrong type.
    Envelope e(reader);
    const std::string& kind = e.kind;
    auto text = [](Maybe<std::string>& value) { return std::move(value).value_or(std::string{}); };

    if (kind == Hello::kind) {
        // A hello without a version decodes as version 0 instead of failing.
        return {Hello{e.protocolVersion.value_or(0)}};
    }
    if (kind == PeerList::kind) {
        // "peers" is not part of Envelope and is read for this kind alone. Testing for it first
        // makes its absence a malformedResponse, like that of other required keys.
        if (!reader.has("peers")) {
            throw missingKey("peers");
        }
        return {PeerList{reader.requiredArray<PeerEntry>("peers"), e.rendezvousLive.value_or(false)}};
    }
    if (kind == Status::kind) {
        return {Status{statusFrom(e)}};
    }
    if (kind == Access::kind) {
        // Tested here because knownLevels treats a missing map as empty. The key must be present,
        // though its entries may all be dropped.
        if (!e.access) {
            throw missingKey("access");
        }
        return {Access{AccessReply{knownLevels(e.access), e.restartRequired.value_or(false)}}};
    }
    if (kind == Members::kind) {
        return {Members{membersFrom(e)}};
    }
    if (kind == RemovePreview::kind) {
        return {RemovePreview{needed(e.rows, "rows")}};
    }
    if (kind == RendezvousCheck::kind) {
        // Only "reachable" is required; absent "login" and "uploaded" read as false, and absent
        // warnings as an empty list.
        return {RendezvousCheck{{needed(e.reachable, "reachable"), e.login.value_or(false), e.uploaded.value_or(false),
                                 std::move(e.warnings).value_or(std::vector<std::string>{})}}};
    }
    if (kind == Ok::kind) {
        return {Ok{text(e.message)}};
    }
    if (kind == Info::kind) {
        return {Info{text(e.message), std::move(e.relay)}};
    }
    if (kind == InviteReady::kind) {
        return {InviteReady{text(e.uri), e.expiresSecs.value_or(0)}};
    }
    if (kind == Invite::kind) {
        auto progress = progressFrom(e);
        if (!progress) {
            throw ControlError::malformedResponse(e.step ? "key \"step\" names no step this client knows, or its \"reason\" is missing or unknown"
                                                         : "key \"step\" is missing");
        }
        return {Invite{std::move(*progress)}};
    }
    if (kind == Error::kind) {
        // The daemon's error is returned as a value, not thrown here. Only a numeric code is kept;
        // a text code gives none, and the message still arrives.
        return {Error{text(e.message), e.codeNumber}};
    }
    if (kind == DesktopRefused::kind) {
        // This kind uses the text reading of "code", so a number leaves it absent.
        return {DesktopRefused{std::move(e.codeText), text(e.message)}};
    }
    // A kind this client does not know is no failure: its name is kept in the reply, so the caller
    // can decide what to do.
    return {Unrecognized{kind}};
}

}  // namespace zendrova
