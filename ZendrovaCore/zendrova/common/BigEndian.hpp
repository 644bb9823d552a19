// Internal to the library: not installed.
#pragma once

// Network-order (big-endian) integers in byte buffers, for the binary wire formats.

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zendrova::bigEndian {

// Appends an unsigned or signed integer, most significant byte first.
template <std::integral T>
void append(std::vector<std::uint8_t>& out, T value) {
    using U = std::make_unsigned_t<T>;
    const auto bits = static_cast<U>(value);
    for (std::size_t i = sizeof(T); i-- > 0;) {
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
}

// Appends a float as its IEEE 754 bit pattern in network order.
inline void append(std::vector<std::uint8_t>& out, float value) {
    append(out, std::bit_cast<std::uint32_t>(value));
}

// Reads an integer from the first sizeof(T) bytes; the caller guarantees there are enough.
template <std::integral T>
T load(std::span<const std::uint8_t> bytes) {
    using U = std::make_unsigned_t<T>;
    U bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        bits = static_cast<U>((bits << 8) | bytes[i]);
    }
    return static_cast<T>(bits);
}

// A cursor over a byte buffer that refuses to read past its end.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    template <std::integral T>
    std::optional<T> read() {
        if (remaining() < sizeof(T)) {
            return std::nullopt;
        }
        const T value = load<T>(bytes_.subspan(offset_));
        offset_ += sizeof(T);
        return value;
    }

    std::optional<float> readFloat() {
        const auto bits = read<std::uint32_t>();
        if (!bits) {
            return std::nullopt;
        }
        return std::bit_cast<float>(*bits);
    }

    std::optional<std::span<const std::uint8_t>> readBytes(std::size_t count) {
        if (remaining() < count) {
            return std::nullopt;
        }
        const auto slice = bytes_.subspan(offset_, count);
        offset_ += count;
        return slice;
    }

    std::size_t remaining() const { return bytes_.size() - offset_; }
    bool atEnd() const { return remaining() == 0; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t offset_ = 0;
};

}  // namespace zendrova::bigEndian
