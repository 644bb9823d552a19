// Arbitrary text as typed expose-port entries. The entries parse gives are non-empty, trimmed and
// free of separators, and survive formatting and parsing again. `problem` is nothing exactly when
// every entry, read on its own, is "all" or names a port from 1 to 65535 (and a service after any
// "="), with no port twice. Level suffixes come and go through `entry` and `split` without
// touching the rest, and the entry made for a legacy web service with a real port is accepted.

#include "FuzzProperty.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/configuration/ExposePorts.hpp"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace {

using namespace zendrova;
using fuzz::check;

// The port of one item without its level suffix, read from the end of the part before "=":
// a run of digits with an optional sign, after the last ":", worth 1 to 65535.
std::optional<unsigned> portOf(std::string_view item) {
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (item.starts_with(scheme)) {
            item.remove_prefix(scheme.size());
            break;
        }
    }
    auto text = text::trimBlanks(item.substr(0, item.find('=')));
    if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
        text = text.substr(colon + 1);
    }
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Leading zeros do not change the number, however many there are.
    if (const auto first = text.find_first_not_of('0'); first != std::string_view::npos) {
        text.remove_prefix(first);
    } else if (!text.empty()) {
        text = text.substr(text.size() - 1);
    }
    if (text.empty() || text.size() > 12) {
        return std::nullopt;
    }
    unsigned long long value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (negative || value == 0 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

bool namesService(std::string_view item) {
    const auto equals = item.find('=');
    if (equals == std::string_view::npos) {
        return true;
    }
    const auto service = item.substr(equals + 1);
    const auto colon = service.find(':');
    return !text::trimBlanks(service.substr(0, colon)).empty() ||
           (colon != std::string_view::npos &&
            !text::trimBlanks(service.substr(colon + 1)).empty());
}

bool isAll(std::string_view item) {
    return item.size() == 3 && std::tolower(static_cast<unsigned char>(item[0])) == 'a' &&
           std::tolower(static_cast<unsigned char>(item[1])) == 'l' &&
           std::tolower(static_cast<unsigned char>(item[2])) == 'l';
}

// Whether the whole list is acceptable, and the ports it exposes.
bool acceptable(const std::vector<std::string>& entries, std::set<unsigned>& ports) {
    for (const auto& entry : entries) {
        const auto item = ExposePorts::split(entry).spec;
        if (isAll(item)) {
            continue;
        }
        const auto port = portOf(item);
        if (!port || !namesService(item) || !ports.insert(*port).second) {
            return false;
        }
    }
    return true;
}

void checkParsed(const std::vector<std::string>& entries) {
    for (const auto& entry : entries) {
        check(!entry.empty() && entry.find_first_of(",\n") == std::string::npos);
        check(text::trimWhitespace(entry) == entry);
    }
    check(ExposePorts::parse(ExposePorts::format(entries)) == entries);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto entries = ExposePorts::parse(input);
    checkParsed(entries);

    std::set<unsigned> ports;
    const bool ok = acceptable(entries, ports);
    const auto problem = ExposePorts::problem(entries);
    check(ok == !problem.has_value());
    if (problem) {
        check(!problem->empty());
    }
    // The unsplit text as one element reads the same as its entries.
    check(ExposePorts::problem({std::string(input)}) == problem);

    for (const auto& entry : entries) {
        const auto split = ExposePorts::split(entry);
        check(ExposePorts::entry(entry, std::nullopt) == split.spec);
        for (const auto level :
             {AccessLevel::off, AccessLevel::owner, AccessLevel::admin, AccessLevel::member}) {
            const auto withLevel = ExposePorts::entry(entry, level);
            const auto again = ExposePorts::split(withLevel);
            check(again.level == level && again.spec == text::trimBlanks(split.spec));
        }
    }

    // A legacy web service whose name and path hold ordinary characters becomes one entry, accepted
    // exactly when its port is a real one.
    FuzzedDataProvider in(data, size);
    WebService service;
    service.port = in.ConsumeIntegral<std::uint16_t>();
    service.tls = in.ConsumeBool();
    service.name = in.ConsumeRandomLengthString(64);
    service.path = in.ConsumeRemainingBytesAsString();
    const auto ordinary = [](std::string_view text, std::string_view extra) {
        return std::all_of(text.begin(), text.end(), [extra](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) ||
                   std::string_view("/._-,:").find(c) != std::string_view::npos ||
                   extra.find(c) != std::string_view::npos;
        });
    };
    if (ordinary(service.name, " ") && ordinary(service.path, "")) {
        const auto legacy = ExposePorts::spec(service);
        check(ExposePorts::parse(legacy) == std::vector<std::string>{legacy});
        check(ExposePorts::problem({legacy}).has_value() == (service.port == 0));
    }
    return 0;
}
