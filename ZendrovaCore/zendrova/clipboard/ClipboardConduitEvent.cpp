#include "zendrova/clipboard/ClipboardConduitEvent.hpp"

#include "zendrova/clipboard/ClipboardConduitDecodeError.hpp"
#include "zendrova/common/JsonExact.hpp"

namespace zendrova {

namespace {

using Event = ClipboardConduitEvent;

// Reads the record of the member `key`. The value may be moved from: a Text's text is taken,
// not copied, since it can be a megabyte.
Event readRecord(std::string_view key, json::Value& value) {
    if (key == Event::Status::key) {
        const json::ObjectReader record(value);
        return Event::Status{ClipboardSyncState(record.required<std::string>("state")),
                             record.optional<std::uint64_t>("seq")};
    }
    if (key == Event::Changed::key) {
        return Event::Changed{json::ObjectReader(value).required<std::uint64_t>("seq")};
    }
    if (key == Event::Text::key) {
        const json::ObjectReader record(value);
        const auto id = record.required<std::uint64_t>("id");
        const auto seq = record.optional<std::uint64_t>("seq");
        const auto text = value.find("text");
        if (text == value.end() || !text->is_string()) {
            throw json::DecodeError("missing or mistyped key text");
        }
        return Event::Text{id, std::move(text->get_ref<std::string&>()), seq};
    }
    if (key == Event::Written::key) {
        return Event::Written{json::ObjectReader(value).required<std::uint64_t>("id")};
    }
    if (key == Event::Failed::key) {
        const json::ObjectReader record(value);
        return Event::Failed{record.required<std::uint64_t>("id"),
                             ClipboardOpError(record.required<std::uint16_t>("code"))};
    }
    // A newer build's event: its value is not inspected.
    return Event::Unrecognized{};
}

}  // namespace

ClipboardConduitEvent ClipboardConduitEvent::decode(std::string_view payload) {
    try {
        // Exactly one member as written: a key repeated would otherwise hide all but its last.
        auto [top, writtenMembers] = json::parseCountingMembers(payload);
        if (!top.is_object() || writtenMembers != 1) {
            throw ClipboardConduitDecodeError::malformed();
        }
        auto member = top.begin();
        return readRecord(member.key(), member.value());
    } catch (const json::ParseError&) {
        throw ClipboardConduitDecodeError::malformed();
    } catch (const json::DecodeError&) {
        throw ClipboardConduitDecodeError::malformed();
    }
}

ClipboardConduitEvent ClipboardConduitEvent::decode(std::span<const std::uint8_t> payload) {
    return decode(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

}  // namespace zendrova
