/*
 * Draws random bytes from the kernel and shapes them into integers: uniform reduces values from
 * nextUInt64, which gets its bytes through fill, so a kernel failure leaves any of them as
 * std::system_error.
 */
#include "zendrova/platform/SecureRandom.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace zendrova::SecureRandom {

void fill(std::span<std::byte> buffer) {
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t n = ::getrandom(buffer.data() + done, buffer.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(), "getrandom");
        }
        // getrandom may deliver fewer bytes than asked for, so the next round continues behind
        // them.
        done += static_cast<std::size_t>(n);
    }
}

std::uint64_t nextUInt64() {
    std::uint64_t value = 0;
    fill(std::as_writable_bytes(std::span(&value, 1)));
    return value;
}

std::uint64_t uniform(std::uint64_t upperBound) {
    if (upperBound == 0) {
        throw std::invalid_argument("SecureRandom::uniform needs a positive bound");
    }
    // Reject the short top slice so every residue is equally likely.
    const std::uint64_t limit = UINT64_MAX - (UINT64_MAX % upperBound);
    for (;;) {
        const std::uint64_t value = nextUInt64();
        // For upperBound 10, UINT64_MAX % 10 is 5, so the top six values are drawn again.
        if (value < limit) {
            return value % upperBound;
        }
    }
}

}  // namespace zendrova::SecureRandom
