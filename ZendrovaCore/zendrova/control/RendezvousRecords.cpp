/*
 * Reads a rendezvous move from JSON; no key is required, so an empty object gives an empty move.
 */
#include "zendrova/control/RendezvousRecords.hpp"

#include "zendrova/control/ControlJson.hpp"

namespace zendrova {

RendezvousMove fromJSON(const json::Value& v, std::type_identity<RendezvousMove>) {
    const json::ObjectReader r(v);
    RendezvousMove move;
    move.entry = r.defaulted<std::string>("entry", {});
    // An absent list and an empty one end up alike.
    move.endpoints = r.optionalArray<std::string>("endpoints").value_or(std::vector<std::string>{});
    move.state = r.defaulted<std::string>("state", {});
    move.detail = r.optional<std::string>("detail");
    return move;
}

}  // namespace zendrova
