#pragma once

// A legacy exposed service: older builds stored each offered web service as its own
// peer.web_service section; today they become expose_ports entries.

#include "zendrova/configuration/AccessLevel.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zendrova {

struct WebService {
    std::string name;
    std::uint16_t port = 0;
    std::string path;
    bool tls = false;
    std::optional<AccessLevel> level;


    /// Field-wise equality.
    bool operator==(const WebService&) const = default;
};

}  // namespace zendrova
