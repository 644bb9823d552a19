#include "zendrova/control/RendezvousRecords.hpp"

namespace zendrova {

RendezvousMove RendezvousMove::fromJSON(const json::Value& v) {
    const json::ObjectReader r(v);
    RendezvousMove move;
    move.entry = r.defaulted<std::string>("entry", {});
    move.endpoints = r.optionalArray<std::string>("endpoints").value_or(std::vector<std::string>{});
    move.state = r.defaulted<std::string>("state", {});
    move.detail = r.optional<std::string>("detail");
    return move;
}

}  // namespace zendrova
