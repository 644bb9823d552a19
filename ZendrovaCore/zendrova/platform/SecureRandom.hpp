// Internal to the library: not installed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zendrova::SecureRandom {

// Fills the buffer from getrandom(2); blocks only until the kernel pool is initialised.
// Throws std::system_error if the kernel refuses, which a running system never does.
void fill(std::span<std::byte> buffer);

std::uint64_t nextUInt64();

// A uniformly distributed value in [0, upperBound); upperBound must be positive.
std::uint64_t uniform(std::uint64_t upperBound);

}  // namespace zendrova::SecureRandom
