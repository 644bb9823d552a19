// Internal to the library: not installed.
#pragma once

// The JSON forms of this folder's records, for the library's own sources and its tests.

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/control/AccessRecords.hpp"
#include "zendrova/control/MembersInfo.hpp"
#include "zendrova/control/PeerEntry.hpp"
#include "zendrova/control/RendezvousRecords.hpp"
#include "zendrova/control/TunParams.hpp"

#include <type_traits>

namespace zendrova {

// Every entry of a JSON object of texts whose value names a level; entries naming no level
// are left out. A value that is not a text is a decoding error.
std::map<std::string, AccessLevel> readAccessLevels(const json::Value& object);

PortAccess fromJSON(const json::Value& value, std::type_identity<PortAccess>);

MemberRow fromJSON(const json::Value& value, std::type_identity<MemberRow>);

RemovedRow fromJSON(const json::Value& value, std::type_identity<RemovedRow>);

PreviewRow fromJSON(const json::Value& value, std::type_identity<PreviewRow>);

MemberRemoval fromJSON(const json::Value& value, std::type_identity<MemberRemoval>);

PeerEntry fromJSON(const json::Value& value, std::type_identity<PeerEntry>);

// Every key that is not optional, and each optional key only when present.
json::Value toJSON(const PeerEntry& record);

RendezvousMove fromJSON(const json::Value& value, std::type_identity<RendezvousMove>);

// All three keys are required; the MTU must be a whole number from 0 to 65,535.
TunParams fromJSON(const json::Value& value, std::type_identity<TunParams>);

json::Value toJSON(const TunParams& record);

}  // namespace zendrova
