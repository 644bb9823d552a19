#include "zendrova/control/TunParams.hpp"

namespace zendrova {

TunParams TunParams::fromJSON(const json::Value& value) {
    const json::ObjectReader reader(value);
    return {reader.required<std::string>(ipKey), reader.required<std::string>(cidrKey),
            reader.required<std::uint16_t>(mtuKey)};
}

json::Value TunParams::toJSON() const {
    json::Value object = json::Value::object();
    object[std::string(ipKey)] = ip;
    object[std::string(cidrKey)] = cidr;
    object[std::string(mtuKey)] = mtu;
    return object;
}

std::optional<TunParams> TunParams::decode(std::string_view standardOutput) {
    std::string_view rest = standardOutput;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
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
