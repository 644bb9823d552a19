/*
 * Wraps nlohmann's writer and parser, turning their exceptions into this library's own error
 * types.
 */
#include "zendrova/common/JsonExact.hpp"

namespace zendrova::json {

std::string compactExact(const Value& value) {
    try {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error& error) {
        throw EncodeError(error.what());
    }
}

CountedMembers parseCountingMembers(std::string_view text) {
    CountedMembers parsed;
    const auto count = [&parsed](int depth, Value::parse_event_t event, Value&) {
        // Keys of the top-level object arrive at depth 1 and nested ones deeper, so
        // {"a":1,"a":{"b":2}} counts 2 although the parsed object has one member.
        if (event == Value::parse_event_t::key && depth == 1) {
            ++parsed.writtenMembers;
        }
        // Returning false would drop the element from the parsed value.
        return true;
    };
    try {
        parsed.value = Value::parse(text.begin(), text.end(), count);
    } catch (const nlohmann::json::exception& error) {
        throw ParseError(error.what());
    }
    if (!parsed.value.is_object()) {
        parsed.writtenMembers = 0;
    }
    return parsed;
}

}  // namespace zendrova::json
