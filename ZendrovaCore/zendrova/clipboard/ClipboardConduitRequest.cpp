/*
 * Builds a request's JSON from two visits of the variant, one for the fields and one for the key,
 * then passes its bytes on for framing.
 */
#include "zendrova/clipboard/ClipboardConduitRequest.hpp"

#include "zendrova/clipboard/ClipboardConduitWire.hpp"
#include "zendrova/common/JsonExact.hpp"
#include "zendrova/common/Overloaded.hpp"

#include <span>

namespace zendrova {

std::string ClipboardConduitRequest::body() const {
    json::Value fields = std::visit(
        Overloaded{
            [](const Read& read) { return json::Value{{"id", read.id}}; },
            [](const Write& write) { return json::Value{{"id", write.id}, {"text", write.text}}; },
            [](const Rearm&) { return json::Value::object(); },
        },
        value);
    const auto key = std::visit([](const auto& request) { return request.key; }, value);
    // A Read with id 7 becomes {"Read":{"id":7}}, and a Rearm keeps an empty object: {"Rearm":{}}.
    json::Value request = json::Value::object();
    request[std::string(key)] = std::move(fields);
    return json::compactExact(request);
}

std::vector<std::uint8_t> ClipboardConduitRequest::frame() const {
    // Held in a local because the span below only views these bytes while the frame is built.
    const std::string json = body();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(json.data());
    return ClipboardConduitWire::frame(std::span(bytes, json.size()));
}

}  // namespace zendrova
