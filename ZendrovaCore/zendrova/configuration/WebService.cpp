/*
 * Converts a WebService to and from a JSON object, both directions using the same key constants so
 * that they agree on the names.
 */
#include "zendrova/configuration/WebService.hpp"

#include "zendrova/configuration/ConfigurationJson.hpp"

#include "zendrova/common/RawTextJSON.hpp"

namespace zendrova {

namespace {
constexpr const char* nameKey = "name";
constexpr const char* portKey = "port";
constexpr const char* pathKey = "path";
constexpr const char* tlsKey = "tls";
constexpr const char* levelKey = "level";
}  // namespace

// Only port is read as required, so {"port": 8080} is enough for a record: name and path become
// empty and tls false.
WebService fromJSON(const json::Value& value, std::type_identity<WebService>) {
    const json::ObjectReader reader(value);
    WebService service;
    service.name = reader.defaulted<std::string>(nameKey, "");
    service.port = reader.required<std::uint16_t>(portKey);
    service.path = reader.defaulted<std::string>(pathKey, "");
    service.tls = reader.defaulted<bool>(tlsKey, false);
    service.level = json::lenientRaw<AccessLevel>(reader, levelKey);
    return service;
}

// name, path and tls are written even when they hold their defaults; level alone goes through the
// optional writer.
json::Value toJSON(const WebService& record) {
    json::Value object = json::Value::object();
    object[nameKey] = record.name;
    object[portKey] = record.port;
    object[pathKey] = record.path;
    object[tlsKey] = record.tls;
    json::putOptionalRaw(object, levelKey, record.level);
    return object;
}

}  // namespace zendrova
