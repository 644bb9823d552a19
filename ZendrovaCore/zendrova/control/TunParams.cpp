/*
 * Converts TUN parameters to and from JSON objects through one shared set of keys, and picks a
 * record out of a command's standard output by giving its first non-empty line to the JSON
 * decoder.
 */
#include "zendrova/control/TunParams.hpp"

#include "zendrova/control/ControlJson.hpp"

namespace zendrova {

TunParams fromJSON(const json::Value& value, std::type_identity<TunParams>) {
    const json::ObjectReader reader(value);
    return {reader.required<std::string>(TunParams::ipKey), reader.required<std::string>(TunParams::cidrKey),
            reader.required<std::uint16_t>(TunParams::mtuKey)};
}

json::Value toJSON(const TunParams& record) {
    json::Value object = json::Value::object();
    object[std::string(TunParams::ipKey)] = record.ip;
    object[std::string(TunParams::cidrKey)] = record.cidr;
    object[std::string(TunParams::mtuKey)] = record.mtu;
    return object;
}

std::optional<TunParams> TunParams::decode(std::string_view standardOutput) {
    std::string_view rest = standardOutput;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        // Returning here makes the first such line final: in "\n\n{...}\n" two empty lines are
        // skipped and the third is decoded.
        if (!line.empty()) {
            return json::decode<TunParams>(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

}  // namespace zendrova
