// Arbitrary texts as a TUN request and machine state: validation must always end in success
// or one of its failures, and never crash.
//
// Input layout: lines separated by "\n"; the first is the address, the second the CIDR, the
// third the MTU in decimal (reduced to 16 bits), the fourth the gateway (an empty line means
// none), every further line an active interface subnet.

#include "zendrova/helper-protocol/TunRequestValidation.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

std::string_view nextLine(std::string_view& rest) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zendrova::TunRequestValidation;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view address = nextLine(rest);
    const std::string_view cidr = nextLine(rest);
    const std::string_view mtuText = nextLine(rest);
    std::uint32_t mtu = 0;
    std::from_chars(mtuText.data(), mtuText.data() + mtuText.size(), mtu);
    std::optional<std::string> gatewayText;
    if (const std::string_view gateway = nextLine(rest); !gateway.empty()) {
        gatewayText.emplace(gateway);
    }
    std::vector<std::string> subnetTexts;
    while (!rest.empty()) {
        subnetTexts.emplace_back(nextLine(rest));
    }
    const auto environment = Environment::fromTexts(gatewayText, subnetTexts);

    const auto validation = validate(address, cidr, static_cast<std::uint16_t>(mtu), environment);
    const auto failure = failureOf(validation);
    if (failure && (static_cast<int>(*failure) < static_cast<int>(Failure::invalidAddress) ||
                    static_cast<int>(*failure) > static_cast<int>(Failure::insideActiveSubnet) ||
                    errorDescription(*failure).empty())) {
        std::abort();
    }
    // Success means every rule held; check the ones that need no environment again.
    if (!failure) {
        const auto block = zendrova::IPv4CIDR::parse(cidr);
        const auto ip = zendrova::IPv4Address::parse(address);
        if (!block || !ip || !cidrPrefixRange.contains(block->prefixLength) || !block->contains(*ip) ||
            *ip == block->network() || *ip == block->broadcast() ||
            !mtuRange.contains(static_cast<std::uint16_t>(mtu))) {
            std::abort();
        }
        // The request holds what the texts say, as they were checked.
        const auto& request = std::get<zendrova::ValidatedTunRequest>(validation);
        if (request.address() != *ip || request.cidr() != *block || request.mtu() != static_cast<std::uint16_t>(mtu)) {
            std::abort();
        }
    }
    return 0;
}
