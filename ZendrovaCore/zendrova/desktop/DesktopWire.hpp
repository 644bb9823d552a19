#pragma once

// Constants shared by both directions of a desktop connection once it carries records.

#include "zendrova/common/ClosedRange.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zendrova {

struct DesktopWire {
    /// Record kinds. 31 belongs to the host and is never sent by the viewer.
    struct Kind {
        static constexpr std::uint8_t start = 16;
        static constexpr std::uint8_t stop = 17;
        static constexpr std::uint8_t requestIDR = 18;
        static constexpr std::uint8_t pointer = 19;
        static constexpr std::uint8_t button = 20;
        static constexpr std::uint8_t scroll = 21;
        static constexpr std::uint8_t key = 22;
        static constexpr std::uint8_t text = 23;
        static constexpr std::uint8_t setStream = 24;
        static constexpr std::uint8_t setStillBox = 25;
        static constexpr std::uint8_t surfaceAck = 26;
        static constexpr std::uint8_t openSettings = 27;
        static constexpr std::uint8_t gesture = 28;
        static constexpr std::uint8_t setViewport = 29;
        static constexpr std::uint8_t linkReport = 30;
        static constexpr std::uint8_t cursorFeed = 32;
    };

    /// A framed record: one kind byte, then the payload length as a big-endian uint32.
    static constexpr std::size_t headerSize = 5;

    static constexpr std::uint32_t maxTextPayload = 1'024;
    static constexpr std::uint32_t maxTextLen = 1'022;
    static constexpr double maxScrollLines = 64.0;
    static constexpr double maxSplitScrollLines = 4096.0;
    /// Bound for surfaceAck payloads a reader may enforce; encoding never exceeds it.
    static constexpr std::uint32_t maxSurfaceAckPayload = 32'768;
    static constexpr std::uint32_t maxRepairMaskBytes = 28'800;
    static constexpr std::uint32_t maxSurfaceCells = 230'400;
    static constexpr std::uint16_t knownModifiers = 63;

    /// Option bits of `start` and `setStream`; the viewer transports them, the host acts on them.
    struct StartOptions {
        static constexpr std::uint8_t adaptive = 1;
        static constexpr std::uint8_t showCursor = 2;
        static constexpr std::uint8_t viewOnly = 4;
        static constexpr std::uint8_t codecFallback = 8;
        static constexpr std::uint8_t audio = 16;
        static constexpr std::uint8_t takeover = 32;
        static constexpr std::uint8_t audioOpus = 64;
        static constexpr std::uint8_t secureStart = 128;
        static constexpr std::uint8_t known = 255;
    };

    struct StreamLimits {
        static constexpr ClosedRange<std::uint32_t> edge{160, 3'840};
        static constexpr ClosedRange<std::uint8_t> fps{1, 60};
        static constexpr ClosedRange<std::uint32_t> bitrateKbps{250, 40'000};
    };
};

/// The two video codecs the host offers; their meaning belongs to the host.
enum class DesktopVideoCodecID : std::uint8_t {
    codec1 = 1,
    codec2 = 2,
};

constexpr std::uint8_t rawValue(DesktopVideoCodecID codec) { return static_cast<std::uint8_t>(codec); }

/// Any raw value other than 1 and 2 is not a codec.
constexpr std::optional<DesktopVideoCodecID> desktopVideoCodecIDFromRaw(std::uint8_t raw) {
    if (raw == 1 || raw == 2) {
        return static_cast<DesktopVideoCodecID>(raw);
    }
    return std::nullopt;
}

}  // namespace zendrova
