#pragma once

#include "zendrova/desktop/DesktopClientRecord.hpp"
#include "zendrova/desktop/DesktopEncodeError.hpp"
#include "zendrova/desktop/DesktopWireRecord.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// Checks client records against the protocol's limits and turns them into framed bytes.
/// Every failure throws DesktopEncodeError and produces no bytes at all.
struct DesktopClientRecordEncoder {
    /// Exactly one framed record; a text or scroll that would need splitting is refused.
    static std::vector<std::uint8_t> frame(const DesktopClientRecord& record);

    /// One or more framed records: long text and large scroll deltas are split, every other
    /// record yields one frame. A failure in any piece fails the whole call.
    static std::vector<std::vector<std::uint8_t>> frames(const DesktopClientRecord& record);

    /// The checked record as kind and payload, before framing.
    static DesktopWireRecord wireRecord(const DesktopClientRecord& record);

    /// Cuts non-empty UTF-8 text into chunks of at most maxTextLen bytes at user-perceived
    /// character boundaries; a character longer than that is cut between its scalars.
    /// Throws DesktopEncodeError(text) for empty text or text that is not valid UTF-8.
    static std::vector<std::string> splitText(std::string_view text);

    /// The same chunks handed to `visit` in order as they are found, as views into the text;
    /// nothing is held per character. Throws as splitText does, before any visit.
    static void forEachTextChunk(std::string_view text,
                                 const std::function<void(std::string_view)>& visit);

    /// Cuts a scroll whose deltas are within maxSplitScrollLines into steps of at most
    /// maxScrollLines per axis. Throws DesktopEncodeError(scroll) for larger or non-finite deltas.
    static std::vector<DesktopClientRecord::Scroll> splitScroll(const DesktopClientRecord::Scroll& scroll);
};

}  // namespace zendrova
