/*
 * Builds requests to the helper and converts them to and from JSON. Each named factory starts from
 * requestFor, which fills in the protocol version and the operation's text, and then sets only the
 * fields its operation uses. The receiving end decodes the same record and calls knownOperation to
 * turn the text back into an enumerator.
 */
#include "zendrova/helper-protocol/HelperRequest.hpp"

#include "zendrova/helper-protocol/HelperProtocolJson.hpp"

#include <utility>

namespace zendrova {

namespace {

// fromJSON and toJSON share these names. They are part of the wire format, so renaming one breaks
// the exchange with a peer built with the old name.
constexpr const char* wireVersionKey = "wireVersion";
constexpr const char* operationKey = "operation";
constexpr const char* expectedRuntimeIDKey = "expectedRuntimeID";
constexpr const char* tunIPv4Key = "tunIPv4";
constexpr const char* tunCIDRKey = "tunCIDR";
constexpr const char* tunMTUKey = "tunMTU";

// Every factory goes through here, so none can leave out the version or spell an operation
// differently from HelperWire.
HelperRequest requestFor(HelperWire::Operation operation) {
    return HelperRequest(HelperWire::version, std::string(rawValue(operation)));
}

}  // namespace

HelperRequest::HelperRequest(std::uint16_t wireVersion, std::string operation,
                             std::optional<UUID> expectedRuntimeID,
                             std::optional<std::string> tunIPv4,
                             std::optional<std::string> tunCIDR,
                             std::optional<std::uint16_t> tunMTU)
    : wireVersion(wireVersion),
      operation(std::move(operation)),
      expectedRuntimeID(expectedRuntimeID),
      tunIPv4(std::move(tunIPv4)),
      tunCIDR(std::move(tunCIDR)),
      tunMTU(tunMTU) {}

HelperRequest HelperRequest::hello() { return requestFor(HelperWire::Operation::hello); }

// With an MTU of 1280 the request carries the version, the operation, both texts and 1280, while
// expectedRuntimeID stays absent. Nothing is validated here: the address, network and MTU go out
// as given.
HelperRequest HelperRequest::openTun(std::string ipv4, std::string cidr, std::uint16_t mtu) {
    HelperRequest request = requestFor(HelperWire::Operation::openTun);
    request.tunIPv4 = std::move(ipv4);
    request.tunCIDR = std::move(cidr);
    request.tunMTU = mtu;
    return request;
}

HelperRequest HelperRequest::repairConfigOwnership() {
    return requestFor(HelperWire::Operation::repairConfigOwnership);
}

// The ID ties the request to one run of the helper, so a helper that has since restarted can tell
// that it is not the one meant.
HelperRequest HelperRequest::retireIfIdle(UUID expectedRuntimeID) {
    HelperRequest request = requestFor(HelperWire::Operation::retireIfIdle);
    request.expectedRuntimeID = expectedRuntimeID;
    return request;
}

// An unknown text gives an absent value and leaves the operation field unchanged, so the caller
// can still see what was asked for.
std::optional<HelperWire::Operation> HelperRequest::knownOperation() const {
    return fromRaw<HelperWire::Operation>(operation);
}

// The version and operation are required and the rest optional. Whether the optional fields suit
// the operation is not checked here, so a handler must test for the ones it needs.
HelperRequest fromJSON(const json::Value& value, std::type_identity<HelperRequest>) {
    const json::ObjectReader reader(value);
    return HelperRequest(reader.required<std::uint16_t>(wireVersionKey),
                         reader.required<std::string>(operationKey),
                         reader.optional<UUID>(expectedRuntimeIDKey),
                         reader.optional<std::string>(tunIPv4Key),
                         reader.optional<std::string>(tunCIDRKey),
                         reader.optional<std::uint16_t>(tunMTUKey));
}

json::Value toJSON(const HelperRequest& record) {
    json::Value object = json::Value::object();
    object[wireVersionKey] = record.wireVersion;
    object[operationKey] = record.operation;
    // The UUID is written in its text form, so it is handled apart from the optional fields below,
    // whose values are passed as they are.
    if (record.expectedRuntimeID) {
        object[expectedRuntimeIDKey] = record.expectedRuntimeID->text();
    }
    json::putOptional(object, tunIPv4Key, record.tunIPv4);
    json::putOptional(object, tunCIDRKey, record.tunCIDR);
    json::putOptional(object, tunMTUKey, record.tunMTU);
    return object;
}

std::optional<HelperRequest> HelperRequest::decode(std::string_view bytes) {
    return json::decode<HelperRequest>(bytes);
}

std::string HelperRequest::encode() const { return json::compact(toJSON(*this)); }

}  // namespace zendrova
