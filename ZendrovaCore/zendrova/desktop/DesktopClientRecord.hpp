#pragma once

// The records the viewer sends to the host over a desktop connection.

#include "zendrova/desktop/DesktopWire.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace zendrova {

/// One record the viewer sends to the host; each case goes with its own kind byte.
struct DesktopClientRecord {
    /// Where a scroll or gesture stands; the raw value is the wire byte.
    enum class ScrollPhase : std::uint8_t {
        began = 1,      ///< the first step
        changed = 2,    ///< a further step
        ended = 4,      ///< the last step
        cancelled = 8,  ///< abandoned
    };
    /// 1, 2, 4 and 8 are phases; nothing else is.
    static std::optional<ScrollPhase> scrollPhaseFromRaw(std::uint8_t raw);
    /// The wire byte of `phase`.
    static constexpr std::uint8_t rawValue(ScrollPhase phase) { return static_cast<std::uint8_t>(phase); }

    /// Starts the stream of one host display.
    struct Start {
        std::uint32_t displayID = 0;          ///< the host display the input is for
        std::uint32_t geometryVersion = 0;    ///< the display geometry the coordinates refer to
        std::uint32_t maxW = 0;               ///< the widest picture wanted, 160 to 3,840 pixels
        std::uint32_t maxH = 0;               ///< the tallest picture wanted, 160 to 3,840 pixels
        std::uint8_t fps = 0;                 ///< frames per second, 1 to 60
        std::uint32_t bitrateKbps = 0;        ///< kilobits per second, 250 to 40,000
        std::uint8_t options = 0;             ///< DesktopWire::StartOptions bits
        DesktopVideoCodecID codec = DesktopVideoCodecID::codec1;  ///< the video codec wanted
        /// Field-wise equality.
        bool operator==(const Start&) const = default;
    };
    /// Changes the running stream's bit rate and options.
    struct SetStream {
        std::uint32_t bitrateKbps = 0;  ///< the bit rate in kilobits per second, 250 to 40,000
        std::uint8_t options = 0;       ///< DesktopWire::StartOptions bits
        /// Field-wise equality.
        bool operator==(const SetStream&) const = default;
    };
    /// The viewer's viewport size and scale.
    struct SetViewport {
        std::uint16_t widthPoints = 0;   ///< the width in points, not 0
        std::uint16_t heightPoints = 0;  ///< the height in points, not 0
        std::uint16_t scaleX100 = 0;     ///< pixels per point times 100: 100 or 200
        /// Field-wise equality.
        bool operator==(const SetViewport&) const = default;
    };
    /// The still-image box.
    struct SetStillBox {
        std::uint32_t boxGen = 0;   ///< the box's generation
        std::uint16_t stillW = 0;   ///< the box's width
        std::uint16_t stillH = 0;   ///< the box's height
        /// Field-wise equality.
        bool operator==(const SetStillBox&) const = default;
    };
    /// Asks the host to open one of its settings.
    struct OpenSettings {
        std::uint8_t target = 0;  ///< which settings to open
        /// Field-wise equality.
        bool operator==(const OpenSettings&) const = default;
    };
    /// Pointer motion.
    struct Pointer {
        std::uint32_t displayID = 0;          ///< the host display the input is for
        std::uint32_t geometryVersion = 0;    ///< the display geometry the coordinates refer to
        float x = 0;                          ///< the horizontal position, in 0...1 of the picture
        float y = 0;                          ///< the vertical position, in 0...1 of the picture
        float dx = 0;                         ///< relative horizontal motion, -1 to 1
        float dy = 0;                         ///< relative vertical motion, -1 to 1
        /// Field-wise equality.
        bool operator==(const Pointer&) const = default;
    };
    /// A pointer button pressed or released.
    struct Button {
        std::uint32_t seq = 0;                ///< the input sequence number
        std::uint32_t displayID = 0;          ///< the host display the input is for
        std::uint32_t geometryVersion = 0;    ///< the display geometry the coordinates refer to
        std::uint8_t button = 0;              ///< 0, 1 or 2
        bool down = false;                    ///< pressed, else released
        float x = 0;                          ///< the horizontal position, in 0...1 of the picture
        float y = 0;                          ///< the vertical position, in 0...1 of the picture
        /// Field-wise equality.
        bool operator==(const Button&) const = default;
    };
    /// One step of a scroll.
    struct Scroll {
        std::uint32_t seq = 0;                ///< the input sequence number
        std::uint32_t displayID = 0;          ///< the host display the input is for
        std::uint32_t geometryVersion = 0;    ///< the display geometry the coordinates refer to
        ScrollPhase phase = ScrollPhase::began;  ///< where the scroll stands
        float dx = 0;                         ///< horizontal lines, at most 64 either way
        float dy = 0;                         ///< vertical lines, at most 64 either way
        float x = 0;                          ///< the horizontal position, in 0...1 of the picture
        float y = 0;                          ///< the vertical position, in 0...1 of the picture
        /// Field-wise equality.
        bool operator==(const Scroll&) const = default;
    };
    /// A key pressed or released.
    struct Key {
        std::uint32_t seq = 0;                ///< the input sequence number
        std::uint16_t keycode = 0;            ///< the platform key code
        bool down = false;                    ///< pressed, else released
        std::uint16_t modifiers = 0;          ///< wire modifier bits, at most 63
        bool isRepeat = false;                ///< an automatic repeat of a held key
        /// Field-wise equality.
        bool operator==(const Key&) const = default;
    };
    /// One step of a trackpad gesture.
    struct Gesture {
        std::uint32_t seq = 0;                ///< the input sequence number
        std::uint32_t displayID = 0;          ///< the host display the input is for
        std::uint32_t geometryVersion = 0;    ///< the display geometry the coordinates refer to
        std::uint8_t kind = 0;                ///< the gesture, 1 to 7
        ScrollPhase phase = ScrollPhase::began;  ///< where the gesture stands
        float value = 0;                      ///< the amount, bounded by kind
        float direction = 0;                  ///< the direction, bounded by kind
        float x = 0;                          ///< the horizontal position, in 0...1 of the picture
        float y = 0;                          ///< the vertical position, in 0...1 of the picture
        /// Field-wise equality.
        bool operator==(const Gesture&) const = default;
    };
    /// UTF-8 text to insert on the host.
    struct Text {
        std::string text;  ///< the text, 1 to 1,022 bytes in one record
        /// Field-wise equality.
        bool operator==(const Text&) const = default;
    };
    /// Acknowledges a surface configuration, optionally asking for cells to be repaired.
    struct SurfaceAck {
        /// Asks for the marked cells of one capture again.
        struct Repair {
            std::uint64_t repairID = 0;   ///< the request's identifier, not 0
            std::uint64_t captureID = 0;  ///< the capture the cells come from, not 0
            /// One bit per cell.
            std::vector<std::uint8_t> mask;
            /// Field-wise equality.
            bool operator==(const Repair&) const = default;
        };
        std::uint32_t configEpoch = 0;              ///< the configuration acknowledged
        std::uint32_t privacyEpoch = 0;             ///< the privacy state acknowledged
        std::uint32_t boxGen = 0;                   ///< the still box's generation acknowledged
        std::uint32_t canvasW = 0;                  ///< the canvas width, 1 to 3,840 pixels
        std::uint32_t canvasH = 0;                  ///< the canvas height, 1 to 3,840 pixels
        std::uint16_t cellsW = 0;                   ///< cells across
        std::uint16_t cellsH = 0;                   ///< cells down; at most 230,400 cells in all
        std::uint64_t damageThroughCaptureID = 0;   ///< the last capture whose damage was taken
        std::optional<Repair> repair;               ///< the cells asked for again, if any
        /// Field-wise equality.
        bool operator==(const SurfaceAck&) const = default;
    };
    /// The viewer's measurements of the link.
    struct LinkReport {
        std::int64_t owdMinUs = 0;       ///< the smallest one-way delay seen, in microseconds
        std::int64_t owdLastUs = 0;      ///< the latest one-way delay, in microseconds
        std::uint32_t bytesPerSec = 0;   ///< bytes received per second
        std::uint16_t frames = 0;        ///< frames counted
        /// Field-wise equality.
        bool operator==(const LinkReport&) const = default;
    };
    /// Turns the cursor feed on or off.
    struct CursorFeed {
        bool enabled = false;  ///< on, else off
        /// Field-wise equality.
        bool operator==(const CursorFeed&) const = default;
    };
    /// Stops the stream.
    struct Stop {
        /// Field-wise equality.
        bool operator==(const Stop&) const = default;
    };
    /// Asks for a key frame.
    struct RequestIDR {
        /// Field-wise equality.
        bool operator==(const RequestIDR&) const = default;
    };

    /// The cases a record can hold.
    using Value = std::variant<Start, SetStream, SetViewport, SetStillBox, OpenSettings, Pointer, Button, Scroll,
                               Key, Gesture, Text, SurfaceAck, LinkReport, CursorFeed, Stop, RequestIDR>;

    /// The case held.
    Value value;

    /// Any case converts to a record, so `DesktopClientRecord{DesktopClientRecord::Stop{}}` and
    /// passing a case where a record is expected both work.
    template <typename Case>
        requires std::constructible_from<Value, Case&&> &&
                 (!std::same_as<std::remove_cvref_t<Case>, DesktopClientRecord>)
    DesktopClientRecord(Case&& record) : value(std::forward<Case>(record)) {}

    /// The kind byte the record is sent with.
    std::uint8_t kind() const;

    /// Field-wise equality.
    bool operator==(const DesktopClientRecord&) const = default;
};

}  // namespace zendrova
