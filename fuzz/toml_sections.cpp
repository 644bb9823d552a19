// Arbitrary text as config.toml: the sections must always join back to the input byte for
// byte, and reading entries, values, block names and peer settings must never crash.

#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool isPeer(const zendrova::TOMLSection& section) {
    return section.path && section.path->size() == 1 && section.path->front() == "peer";
}

bool isWebService(const zendrova::TOMLSection& section) {
    return section.path && section.path->size() == 2 && (*section.path)[0] == "peer" &&
           (*section.path)[1] == "web_service";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zendrova;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto sections = TOMLSectionScanner::scan(text);
    std::string joined;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Only the first section may lack a header.
        if (i > 0 && !sections[i].path) {
            std::abort();
        }
        joined += sections[i].text;
    }
    if (joined != text) {
        std::abort();
    }

    std::vector<std::string> webServices;
    for (const auto& section : sections) {
        if (isWebService(section)) {
            webServices.push_back(section.text);
        }
    }
    for (const auto& section : sections) {
        for (const auto& entry : TOML::entries(section.text)) {
            (void)TOML::stringArray(entry.value);
            (void)TOML::integerIgnoringUnderscores<std::int64_t>(entry.value);
        }
        (void)TOML::values(section.text);
        if (isPeer(section)) {
            const auto name = TOML::blockName(section.text);
            (void)PeerSettings::decodeBlock(section.text, webServices, PeerSettings(name.value_or("default")));
        }
    }
    (void)TOML::entries(text);
    return 0;
}
