#pragma once

#include "zendrova/common/IPv4Address.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace zendrova {

/// An IPv4 block as written: host bits of the address are kept, so 10.0.0.1/24 and
/// 10.0.0.0/24 are different values for the same network.
struct IPv4CIDR {
    IPv4Address address;  ///< the address as written, host bits kept
    int prefixLength = 0;  ///< 0 to 32

    /// An address, one "/", and a prefix length from 0 to 32 (optional sign, decimal digits).
    static std::optional<IPv4CIDR> parse(std::string_view text);

    /// The top `prefixLength` bits set; 0 for a /0.
    static std::uint32_t mask(int prefixLength);

    /// The address with the host bits cleared.
    IPv4Address network() const;
    /// The address with the host bits set.
    IPv4Address broadcast() const;
    /// Whether `candidate` lies in the block.
    bool contains(IPv4Address candidate) const;
    /// The two blocks share at least one address.
    bool overlaps(const IPv4CIDR& other) const;
    /// This block is the same network as `outer` or nested in it.
    bool isEqualToOrInside(const IPv4CIDR& outer) const;

    /// Field-wise equality.
    bool operator==(const IPv4CIDR&) const = default;
};

}  // namespace zendrova
