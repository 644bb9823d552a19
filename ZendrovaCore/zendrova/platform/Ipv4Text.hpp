// Internal to the library: not installed.
#pragma once

#include <cstdint>
#include <string>

namespace zendrova {

// Dotted-decimal text of an IPv4 address held in host order, first octet most significant
// (0x0A000001 gives "10.0.0.1").
std::string ipv4Text(std::uint32_t address);

}  // namespace zendrova
