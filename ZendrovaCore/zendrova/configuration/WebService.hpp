#pragma once

#include "zendrova/configuration/AccessLevel.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zendrova {

/// A legacy exposed service: older builds stored each offered web service as its own
/// peer.web_service section; today they become expose_ports entries.
struct WebService {
    std::string name;                  ///< the name the mesh sees
    std::uint16_t port = 0;            ///< the local TCP port
    std::string path;                  ///< the path the service starts at
    bool tls = false;                  ///< whether the service speaks HTTPS
    std::optional<AccessLevel> level;  ///< who may reach it, when given



    /// Field-wise equality.
    bool operator==(const WebService&) const = default;
};

}  // namespace zendrova
