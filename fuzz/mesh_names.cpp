// Arbitrary text as mesh addresses and instance names.
//
// Addresses: the canonical forms start with the scheme (or are "" for blank text), the display
// form is the canonical one without it, and a second pass changes the text only where the first
// left a scheme prefix, the default port on the host or blanks that stood before a removed port.
// Names: validation accepts exactly the non-empty ASCII names of letters, digits, ".", "_" and
// "-" other than "." and "..", and reports the first character outside them. A free name is
// valid, not taken, and a fixed point: asking again with it as the mesh name gives it back; a
// valid lower-case name that is free is kept as it is.
//
// Input: the first line is the text (address and mesh name); further lines are names taken.

#include "FuzzProperty.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/configuration/MeshAddress.hpp"
#include "zendrova/configuration/MeshPaths.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace {

using namespace zendrova;
using fuzz::check;

bool startsWithKnownScheme(std::string_view text) {
    return std::ranges::any_of(
        std::array<std::string_view, 3>{MeshAddress::scheme, "quic://", "rstun://"},
        [text](std::string_view scheme) {
            return text::startsWithIgnoringASCIICase(text, scheme);
        });
}

// True when the host part (before the first "/") still ends in the port as its own ":port".
bool keepsPort(std::string_view bare, std::uint16_t port) {
    return MeshAddress::stripDefaultPort(bare, port) != bare;
}

void checkAddress(std::string_view text, std::string (*canonical)(std::string_view),
                  std::uint16_t port) {
    const auto once = canonical(text);
    if (text::trimWhitespace(text).empty()) {
        check(once.empty());
        return;
    }
    check(once.starts_with(MeshAddress::scheme));
    const std::string_view bare = std::string_view(once).substr(MeshAddress::scheme.size());
    const auto twice = canonical(once);
    const bool trailingBlank = !bare.empty() && text::isWhitespace(bare.back());
    if (!startsWithKnownScheme(bare) && !keepsPort(bare, port) && !trailingBlank) {
        check(twice == once);
    }
    // However hostile the text, passes settle: each one removes at least one prefix or port.
    if (twice != once) {
        check(twice.size() < once.size());
    }
}

bool isAllowedByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

void checkValidation(std::string_view name) {
    const auto error = MeshPaths::validateInstanceName(name);
    const bool valid =
        !name.empty() && name != "." && name != ".." && std::ranges::all_of(name, isAllowedByte);
    check(error.has_value() == !valid);
    if (const auto* bad =
            error ? std::get_if<InstanceNameError::InvalidCharacter>(&error->value) : nullptr) {
        // The reported character holds the first byte not allowed; an allowed letter may begin it
        // when a combining mark follows.
        const auto first =
            static_cast<std::size_t>(std::ranges::find_if_not(name, isAllowedByte) - name.begin());
        bool found = false;
        for (std::size_t at = 0; at <= first && !found; ++at) {
            found =
                name.substr(at).starts_with(bad->character) && at + bad->character.size() > first;
        }
        check(found);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto lines = fuzz::fields(input, '\n');
    const std::string_view text = lines.front();

    checkAddress(input, &MeshAddress::canonicalRendezvous, MeshAddress::defaultRendezvousPort);
    checkAddress(input, &MeshAddress::canonicalRelay, MeshAddress::defaultRelayPort);
    const auto display = MeshAddress::displayRendezvous(input);
    const auto canonical = MeshAddress::canonicalRendezvous(input);
    check(canonical.empty() ? display.empty()
                            : canonical == std::string(MeshAddress::scheme) + display);

    checkValidation(text);
    std::vector<std::string> taken(lines.begin() + 1, lines.end());
    const auto free = MeshPaths::freeInstanceName(text, taken);
    check(!MeshPaths::validateInstanceName(free));
    check(std::ranges::find(taken, free) == taken.end());
    if (taken.empty()) {
        check(free == MeshPaths::defaultInstance);
        return 0;
    }
    check(MeshPaths::freeInstanceName(free, taken) == free);
    const bool lowerCase = std::ranges::none_of(text, [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!MeshPaths::validateInstanceName(text) && lowerCase && !text.starts_with('-') &&
        std::ranges::find(taken, text) == taken.end()) {
        check(free == text);
    }
    return 0;
}
