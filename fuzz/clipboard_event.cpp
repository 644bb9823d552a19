// Decodes arbitrary payloads as clipboard conduit events: each is an event or `malformed`,
// never a crash or another failure. The same bytes as the text of a write request must come
// back unchanged through the request's JSON.

#include "zendrova/clipboard/ClipboardConduitDecodeError.hpp"
#include "zendrova/clipboard/ClipboardConduitEvent.hpp"
#include "zendrova/clipboard/ClipboardConduitRequest.hpp"
#include "zendrova/common/BigEndian.hpp"
#include "zendrova/common/UTF8.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>

namespace {

using namespace zendrova;

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// True when some solidus in the JSON text is escaped: preceded by an odd run of backslashes
// (an even run is escaped backslashes followed by a plain solidus).
bool escapesSolidus(std::string_view json) {
    for (std::size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '/') {
            continue;
        }
        std::size_t backslashes = 0;
        while (backslashes < i && json[i - 1 - backslashes] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view payload(reinterpret_cast<const char*>(data), size);
    try {
        const auto event = ClipboardConduitEvent::decode(payload);
        // Whatever decoded was a JSON object with exactly one member.
        const auto parsed = nlohmann::json::parse(payload);
        check(parsed.is_object() && parsed.size() == 1);
    } catch (const ClipboardConduitDecodeError& error) {
        check(error.value() == ClipboardConduitDecodeError::Case::malformed);
    }

    if (utf8::isValid(payload)) {
        const ClipboardConduitRequest request = ClipboardConduitRequest::Write{size, std::string(payload)};
        const auto body = request.body();
        check(!escapesSolidus(body));
        const auto back = nlohmann::json::parse(body);
        check(back.size() == 1 && back.at("Write").at("text").get<std::string>() == payload);
        check(back.at("Write").at("id").get<std::uint64_t>() == size);
        const auto frame = request.frame();
        check(frame.size() == body.size() + 4 && bigEndian::load<std::uint32_t>(frame) == body.size());
    }
    return 0;
}
