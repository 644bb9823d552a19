// Arbitrary text as one peer block: rendering the decoded settings (with the block's unowned
// entries carried, as a rewrite does) and decoding that again must give the same settings.

#include "zendrova/configuration/PeerBlockRenderer.hpp"
#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/configuration/TOML.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// The renderer leaves out an empty dial URL, so empty and absent are the same stored value.
zendrova::PeerSettings asStored(zendrova::PeerSettings settings) {
    if (settings.rendezvousDialURL && settings.rendezvousDialURL->empty()) {
        settings.rendezvousDialURL.reset();
    }
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zendrova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const PeerSettings base("work");

    const auto decoded = PeerSettings::decodeBlock(text, {}, base);
    std::vector<std::string> carried;
    for (auto& entry : TOML::entries(text)) {
        if (!PeerBlockRenderer::ownedKeys().contains(entry.key)) {
            carried.push_back(std::move(entry.raw));
        }
    }
    const auto password = TOML::values(text);
    const auto found = password.find("password");
    const std::string secret = found == password.end() ? "" : found->second;

    const auto rendered = PeerBlockRenderer::render(decoded, secret, carried);
    const auto again = PeerSettings::decodeBlock(rendered, {}, base);
    if (asStored(again) != asStored(decoded)) {
        std::abort();
    }
    // Rendering is then a fixed point.
    if (PeerBlockRenderer::render(again, secret, carried) != rendered) {
        std::abort();
    }
    return 0;
}
