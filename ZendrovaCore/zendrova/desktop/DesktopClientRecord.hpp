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

struct DesktopClientRecord {
    enum class ScrollPhase : std::uint8_t {
        began = 1,
        changed = 2,
        ended = 4,
        cancelled = 8,
    };
    /// 1, 2, 4 and 8 are phases; nothing else is.
    static std::optional<ScrollPhase> scrollPhaseFromRaw(std::uint8_t raw);
    static constexpr std::uint8_t rawValue(ScrollPhase phase) { return static_cast<std::uint8_t>(phase); }

    struct Start {
        std::uint32_t displayID = 0;
        std::uint32_t geometryVersion = 0;
        std::uint32_t maxW = 0;
        std::uint32_t maxH = 0;
        std::uint8_t fps = 0;
        std::uint32_t bitrateKbps = 0;
        std::uint8_t options = 0;
        DesktopVideoCodecID codec = DesktopVideoCodecID::codec1;
        /// Field-wise equality.
        bool operator==(const Start&) const = default;
    };
    struct SetStream {
        std::uint32_t bitrateKbps = 0;
        std::uint8_t options = 0;
        /// Field-wise equality.
        bool operator==(const SetStream&) const = default;
    };
    struct SetViewport {
        std::uint16_t widthPoints = 0;
        std::uint16_t heightPoints = 0;
        std::uint16_t scaleX100 = 0;
        /// Field-wise equality.
        bool operator==(const SetViewport&) const = default;
    };
    struct SetStillBox {
        std::uint32_t boxGen = 0;
        std::uint16_t stillW = 0;
        std::uint16_t stillH = 0;
        /// Field-wise equality.
        bool operator==(const SetStillBox&) const = default;
    };
    struct OpenSettings {
        std::uint8_t target = 0;
        /// Field-wise equality.
        bool operator==(const OpenSettings&) const = default;
    };
    struct Pointer {
        std::uint32_t displayID = 0;
        std::uint32_t geometryVersion = 0;
        float x = 0;
        float y = 0;
        float dx = 0;
        float dy = 0;
        /// Field-wise equality.
        bool operator==(const Pointer&) const = default;
    };
    struct Button {
        std::uint32_t seq = 0;
        std::uint32_t displayID = 0;
        std::uint32_t geometryVersion = 0;
        std::uint8_t button = 0;
        bool down = false;
        float x = 0;
        float y = 0;
        /// Field-wise equality.
        bool operator==(const Button&) const = default;
    };
    struct Scroll {
        std::uint32_t seq = 0;
        std::uint32_t displayID = 0;
        std::uint32_t geometryVersion = 0;
        ScrollPhase phase = ScrollPhase::began;
        float dx = 0;
        float dy = 0;
        float x = 0;
        float y = 0;
        /// Field-wise equality.
        bool operator==(const Scroll&) const = default;
    };
    struct Key {
        std::uint32_t seq = 0;
        std::uint16_t keycode = 0;
        bool down = false;
        std::uint16_t modifiers = 0;
        bool isRepeat = false;
        /// Field-wise equality.
        bool operator==(const Key&) const = default;
    };
    struct Gesture {
        std::uint32_t seq = 0;
        std::uint32_t displayID = 0;
        std::uint32_t geometryVersion = 0;
        std::uint8_t kind = 0;
        ScrollPhase phase = ScrollPhase::began;
        float value = 0;
        float direction = 0;
        float x = 0;
        float y = 0;
        /// Field-wise equality.
        bool operator==(const Gesture&) const = default;
    };
    /// UTF-8 text to insert on the host.
    struct Text {
        std::string text;
        /// Field-wise equality.
        bool operator==(const Text&) const = default;
    };
    struct SurfaceAck {
        struct Repair {
            std::uint64_t repairID = 0;
            std::uint64_t captureID = 0;
            /// One bit per cell.
            std::vector<std::uint8_t> mask;
            /// Field-wise equality.
            bool operator==(const Repair&) const = default;
        };
        std::uint32_t configEpoch = 0;
        std::uint32_t privacyEpoch = 0;
        std::uint32_t boxGen = 0;
        std::uint32_t canvasW = 0;
        std::uint32_t canvasH = 0;
        std::uint16_t cellsW = 0;
        std::uint16_t cellsH = 0;
        std::uint64_t damageThroughCaptureID = 0;
        std::optional<Repair> repair;
        /// Field-wise equality.
        bool operator==(const SurfaceAck&) const = default;
    };
    struct LinkReport {
        std::int64_t owdMinUs = 0;
        std::int64_t owdLastUs = 0;
        std::uint32_t bytesPerSec = 0;
        std::uint16_t frames = 0;
        /// Field-wise equality.
        bool operator==(const LinkReport&) const = default;
    };
    struct CursorFeed {
        bool enabled = false;
        /// Field-wise equality.
        bool operator==(const CursorFeed&) const = default;
    };
    struct Stop {
        /// Field-wise equality.
        bool operator==(const Stop&) const = default;
    };
    struct RequestIDR {
        /// Field-wise equality.
        bool operator==(const RequestIDR&) const = default;
    };

    using Value = std::variant<Start, SetStream, SetViewport, SetStillBox, OpenSettings, Pointer, Button, Scroll,
                               Key, Gesture, Text, SurfaceAck, LinkReport, CursorFeed, Stop, RequestIDR>;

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
