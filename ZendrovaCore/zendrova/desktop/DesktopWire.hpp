#pragma once

#include "zendrova/common/ClosedRange.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zendrova {

/// Constants shared by both directions of a desktop connection once it carries records.
struct DesktopWire {
    /// Record kinds. 31 belongs to the host and is never sent by the viewer.
    struct Kind {
        static constexpr std::uint8_t start = 16;         ///< start a stream
        static constexpr std::uint8_t stop = 17;          ///< stop the stream
        static constexpr std::uint8_t requestIDR = 18;    ///< ask for a key frame
        static constexpr std::uint8_t pointer = 19;       ///< pointer motion
        static constexpr std::uint8_t button = 20;        ///< a pointer button
        static constexpr std::uint8_t scroll = 21;        ///< a scroll step
        static constexpr std::uint8_t key = 22;           ///< a key press or release
        static constexpr std::uint8_t text = 23;          ///< text to insert
        static constexpr std::uint8_t setStream = 24;     ///< change bit rate and options
        static constexpr std::uint8_t setStillBox = 25;   ///< the still-image box
        static constexpr std::uint8_t surfaceAck = 26;    ///< acknowledge a surface configuration
        static constexpr std::uint8_t openSettings = 27;  ///< open a settings target on the host
        static constexpr std::uint8_t gesture = 28;       ///< a trackpad gesture
        static constexpr std::uint8_t setViewport = 29;   ///< the viewer's viewport
        static constexpr std::uint8_t linkReport = 30;    ///< link measurements
        static constexpr std::uint8_t cursorFeed = 32;    ///< cursor feed on or off
    };

    /// A framed record: one kind byte, then the payload length as a big-endian uint32.
    static constexpr std::size_t headerSize = 5;

    /// The largest `text` payload: a 2-byte length and the text.
    static constexpr std::uint32_t maxTextPayload = 1'024;
    /// The most UTF-8 bytes of text in one `text` record.
    static constexpr std::uint32_t maxTextLen = 1'022;
    /// The largest scroll delta per axis, in lines, of one `scroll` record.
    static constexpr double maxScrollLines = 64.0;
    /// The largest scroll delta per axis, in lines, that may be split over several records.
    static constexpr double maxSplitScrollLines = 4096.0;
    /// Bound for surfaceAck payloads a reader may enforce; encoding never exceeds it.
    static constexpr std::uint32_t maxSurfaceAckPayload = 32'768;
    /// The largest repair mask, in bytes.
    static constexpr std::uint32_t maxRepairMaskBytes = 28'800;
    /// The most cells of a surface: one mask bit each.
    static constexpr std::uint32_t maxSurfaceCells = 230'400;
    /// Every defined modifier bit of a `key` record.
    static constexpr std::uint16_t knownModifiers = 63;

    /// Option bits of `start` and `setStream`; the viewer transports them, the host acts on them.
    struct StartOptions {
        static constexpr std::uint8_t adaptive = 1;       ///< adaptive stream
        static constexpr std::uint8_t showCursor = 2;     ///< cursor shown
        static constexpr std::uint8_t viewOnly = 4;       ///< view only
        static constexpr std::uint8_t codecFallback = 8;  ///< codec fallback
        static constexpr std::uint8_t audio = 16;         ///< audio
        static constexpr std::uint8_t takeover = 32;      ///< takeover
        static constexpr std::uint8_t audioOpus = 64;     ///< audio in Opus
        static constexpr std::uint8_t secureStart = 128;  ///< secure start
        static constexpr std::uint8_t known = 255;        ///< every bit above
    };

    /// The ranges a stream's settings must lie in.
    struct StreamLimits {
        /// A picture side, in pixels.
        static constexpr ClosedRange<std::uint32_t> edge{160, 3'840};
        /// Frames per second.
        static constexpr ClosedRange<std::uint8_t> fps{1, 60};
        /// Kilobits per second.
        static constexpr ClosedRange<std::uint32_t> bitrateKbps{250, 40'000};
    };
};

/// The two video codecs the host offers; their meaning belongs to the host.
enum class DesktopVideoCodecID : std::uint8_t {
    codec1 = 1,  ///< the first codec
    codec2 = 2,  ///< the second codec
};

/// The raw value of `codec`.
constexpr std::uint8_t rawValue(DesktopVideoCodecID codec) { return static_cast<std::uint8_t>(codec); }

/// Any raw value other than 1 and 2 is not a codec.
constexpr std::optional<DesktopVideoCodecID> desktopVideoCodecIDFromRaw(std::uint8_t raw) {
    if (raw == 1 || raw == 2) {
        return static_cast<DesktopVideoCodecID>(raw);
    }
    return std::nullopt;
}

}  // namespace zendrova
