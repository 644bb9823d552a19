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
    std::uint16_t wireVersion = HelperWire::version;  ///< the protocol version the client speaks
    std::string operation;  ///< the operation's text, as sent
    std::optional<UUID> expectedRuntimeID;  ///< for "retireIfIdle": the helper run it is meant for
    std::optional<std::string> tunIPv4;  ///< for "openTun": the overlay address
    std::optional<std::string> tunCIDR;  ///< for "openTun": the overlay network
    std::optional<std::uint16_t> tunMTU;  ///< for "openTun": the MTU

    /// An empty request.
    HelperRequest() = default;
    /// A request with the given fields.
    HelperRequest(std::uint16_t wireVersion, std::string operation,
                  std::optional<UUID> expectedRuntimeID = std::nullopt,
                  std::optional<std::string> tunIPv4 = std::nullopt,
                  std::optional<std::string> tunCIDR = std::nullopt,
                  std::optional<std::uint16_t> tunMTU = std::nullopt);

    /// Asks the helper for its status (a HelperStatusReply).
    static HelperRequest hello();
    /// Asks for a TUN device with this overlay address, network and MTU.
    static HelperRequest openTun(std::string ipv4, std::string cidr, std::uint16_t mtu);
    /// Asks the helper to give the caller's configuration files back to the caller.
    static HelperRequest repairConfigOwnership();
    /// Asks the helper run `expectedRuntimeID` to end once it serves no client.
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
