#pragma once

#include "zendrova/common/UUID.hpp"
#include "zendrova/helper-protocol/HelperWire.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zendrova {

/// One request to the helper. `operation` stays the text as sent, so a request naming an
/// operation this build does not know still decodes and can be answered "unsupportedOperation".
struct HelperRequest {
    std::uint16_t wireVersion = HelperWire::version;
    std::string operation;
    std::optional<UUID> expectedRuntimeID;
    std::optional<std::string> tunIPv4;
    std::optional<std::string> tunCIDR;
    std::optional<std::uint16_t> tunMTU;

    HelperRequest() = default;
    HelperRequest(std::uint16_t wireVersion, std::string operation,
                  std::optional<UUID> expectedRuntimeID = std::nullopt,
                  std::optional<std::string> tunIPv4 = std::nullopt,
                  std::optional<std::string> tunCIDR = std::nullopt,
                  std::optional<std::uint16_t> tunMTU = std::nullopt);

    static HelperRequest hello();
    static HelperRequest openTun(std::string ipv4, std::string cidr, std::uint16_t mtu);
    static HelperRequest repairConfigOwnership();
    static HelperRequest retireIfIdle(UUID expectedRuntimeID);

    /// The operation when it is one of the known values (exact, case-sensitive).
    std::optional<HelperWire::Operation> knownOperation() const;


    /// Absent for bytes that are not exactly one well-formed request.
    static std::optional<HelperRequest> decode(std::string_view bytes);
    /// Compact UTF-8 JSON.
    std::string encode() const;

    /// Field-wise equality.
    bool operator==(const HelperRequest&) const = default;
};

}  // namespace zendrova
