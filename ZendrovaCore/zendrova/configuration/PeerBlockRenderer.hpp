// Internal to the library: not installed.
#pragma once

// Renders one instance's [[peer]] block from its settings, in a fixed key order, so that
// equal settings always give the same text.

#include "zendrova/configuration/PeerSettings.hpp"

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

struct PeerBlockRenderer {
    using KeySet = std::set<std::string, std::less<>>;

    // The table name of a peer block ("[[peer]]").
    static constexpr std::string_view peerTable = "peer";

    // The access keys, always written, also when "off".
    static constexpr std::array<std::string_view, 5> accessKeys{
        "shell_access", "desktop_access", "files_access", "files_write_access", "ports_access"};

    // Every key the renderer can write, in render order.
    static const std::vector<std::string_view>& renderedKeys();
    // Keys older builds wrote; their presence forces a rewrite, which drops them.
    static const KeySet& retiredKeys();
    // Rendered plus retired keys: never carried from an old block into a rewritten one.
    static const KeySet& ownedKeys();

    // The block's full text, ending with "\n": the header, the settings' keys (defaults and
    // false flags left out) and then the `carried` raw entries as they were.
    static std::string render(const PeerSettings& settings, std::string_view password,
                              const std::vector<std::string>& carried);
};

}  // namespace zendrova
