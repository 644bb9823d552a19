// Feeds arbitrary reply lines to the control reply decoder. Every input must end in a value
// or one of the three failures a daemon's line may cause; anything else (another exception,
// a crash, a sanitizer report) is a finding.

#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlResponse.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        const auto response = zendrova::ControlResponse::decode(line);
        (void)(response == response);
    } catch (const zendrova::ControlError&) {
    } catch (const zendrova::json::ParseError&) {
    } catch (const zendrova::json::DecodeError&) {
    }
    return 0;
}
