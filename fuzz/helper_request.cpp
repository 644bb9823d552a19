// Arbitrary bytes as a helper request: decoding must never crash, and whatever decodes must
// survive encoding and decoding again unchanged.

#include "zendrova/helper-protocol/HelperRequest.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto request = zendrova::HelperRequest::decode(bytes);
    if (!request) {
        return 0;
    }
    const auto again = zendrova::HelperRequest::decode(request->encode());
    if (again != request) {
        std::abort();
    }
    return 0;
}
