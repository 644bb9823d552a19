// Arbitrary text as the application's stored settings JSON. Decoding fails only with the JSON
// reader's own errors; what decodes encodes to JSON that decodes to the same record, and that
// encoding is a fixed point.

#include "FuzzProperty.hpp"

#include "zendrova/configuration/ConfigurationJson.hpp"
#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/configuration/PeerSettings.hpp"

#include <string>

namespace {

using namespace zendrova;
using fuzz::check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto settings = json::decode<PeerSettings>(text);
    if (!settings) {
        return 0;
    }
    const auto encoded = json::compact(toJSON(*settings));
    const auto again = json::decode<PeerSettings>(encoded);
    check(again && *again == *settings);
    check(json::compact(toJSON(*again)) == encoded);
    // Compact and sorted: parsing and writing the encoding changes no byte.
    check(json::compact(json::parse(encoded)) == encoded);
    return 0;
}
