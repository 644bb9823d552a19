/*
 * Turns one peer's settings into the text of its block and tells callers which keys that text may
 * own. render feeds a BlockWriter key by key in a fixed order, leaving out values that the decoder
 * restores by itself, and puts the carried entries last. renderedKeys repeats that order as data,
 * and ownedKeys joins it with retiredKeys. A new key therefore has to be added both to render and
 * to the list in renderedKeys, or an old copy of it could be carried along beside the new one.
 */
#include "zendrova/configuration/PeerBlockRenderer.hpp"

#include "zendrova/configuration/PeerBlockKeys.hpp"
#include "zendrova/configuration/TOML.hpp"

namespace zendrova {

namespace {

namespace Key = PeerBlockKey;

// Has no line break of its own, since each entry brings the break in front of it.
constexpr std::string_view header = "[[peer]]";
constexpr std::string_view assignment = " = ";
constexpr std::string_view trueText = "true";

// The header spells the access keys as literals, so these checks tie them to the shared constants.
// Renaming a key or reordering the array stops the build here.
static_assert(PeerBlockRenderer::accessKeys[0] == Key::shellAccess);
static_assert(PeerBlockRenderer::accessKeys[1] == Key::desktopAccess);
static_assert(PeerBlockRenderer::accessKeys[2] == Key::filesAccess);
static_assert(PeerBlockRenderer::accessKeys[3] == Key::filesWriteAccess);
static_assert(PeerBlockRenderer::accessKeys[4] == Key::portsAccess);

// Collects the block text. Each entry starts with a line break and finish adds the last one, so a
// block holding just the name a becomes [[peer]], then name = "a", then one closing break.
class BlockWriter {
public:
    BlockWriter() { text_ += header; }

    // The value must already be valid TOML text, because nothing is quoted or escaped at this
    // point.
    void line(std::string_view key, std::string_view value) {
        text_ += '\n';
        text_ += key;
        text_ += assignment;
        text_ += value;
    }
    // An empty value writes no key at all. The decoder reads a missing string as empty, so nothing
    // is lost for plain strings.
    void string(std::string_view key, std::string_view value) {
        if (!value.empty()) {
            line(key, TOML::basicString(value));
        }
    }
    // An empty list writes no key rather than an empty array; otherwise each element is quoted on
    // its own and joined on one line.
    void strings(std::string_view key, const std::vector<std::string>& values) {
        if (values.empty()) {
            return;
        }
        std::string list = "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) {
                list += ", ";
            }
            list += TOML::basicString(values[i]);
        }
        list += ']';
        line(key, list);
    }
    // Only true is written, as the decoder takes a missing flag for false.
    void flag(std::string_view key, bool value) {
        if (value) {
            line(key, trueText);
        }
    }
    // Enumerations are TOML strings.
    template <HasRawTexts E>
    void raw(std::string_view key, E value) {
        line(key, TOML::basicString(rawValue(value)));
    }
    // An empty optional leaves the key out; a set one goes on to the overload above.
    template <HasRawTexts E>
    void raw(std::string_view key, const std::optional<E>& value) {
        if (value) {
            raw(key, *value);
        }
    }
    template <std::integral T>
    void number(std::string_view key, T value) {
        line(key, std::to_string(value));
    }
    // A set value is written even when it is 0, which keeps "unset" and 0 apart. The inner call
    // passes a plain integer and so picks the template above, not this overload again.
    void number(std::string_view key, const std::optional<std::uint64_t>& value) {
        if (value) {
            number(key, *value);
        }
    }
    // Entries go in unchanged, so each must hold its own key and value and needs no line break at
    // its end.
    void carried(const std::vector<std::string>& entries) {
        for (const auto& entry : entries) {
            text_ += '\n';
            text_ += entry;
        }
    }
    // Callable only on an expiring writer, because it moves the text out and leaves nothing to
    // write on.
    std::string finish() && {
        text_ += '\n';
        return std::move(text_);
    }

private:
    std::string text_;
};

}  // namespace

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const std::vector<std::string_view>& PeerBlockRenderer::renderedKeys() {
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> order{
            Key::name,          Key::displayName,  Key::rendezvousEndpoints, Key::rendezvousDialURL,
            Key::password,      Key::meshName,     Key::meshNameRev,         Key::overlayCIDR,
            Key::linkMode,      Key::relayEndpoints, Key::enableTUN,         Key::shellAccess,
            Key::shellUser,     Key::shellAllowRoot, Key::desktopAccess,     Key::exportRoot,
            Key::filesAccess,   Key::filesWriteAccess, Key::exportNFS,       Key::nfsStrictSync,
            Key::exposePorts,   Key::portsAccess,  Key::txDupSmall,          Key::congestion,
            Key::cipher,        Key::mtu,          Key::quicTimeoutMs,       Key::udpMode,
        };
        // The tuning keys follow the 28 listed above in table order, just as the loop in render
        // writes them, giving 39 keys.
        for (const auto& field : AdvancedTuning::fields) {
            order.push_back(field.tomlKey);
        }
        return order;
    }();
    return keys;
}

// Two of these, relay_url and udp_unreliable, still carry settings that decodeBlock understands,
// so a block must be decoded before a rewrite drops them.
const PeerBlockRenderer::KeySet& PeerBlockRenderer::retiredKeys() {
    static const KeySet keys{
        std::string(Key::relayURL),    std::string(Key::udpUnreliable), std::string(Key::exportWrite),
        std::string(Key::allowDesktopControl), std::string(Key::meshKey), std::string(Key::allowShell),
        std::string(Key::allowDesktop), std::string(Key::memberAccess), std::string(Key::exportMode),
        std::string(Key::authPolicy),  std::string(Key::allowlist),
    };
    return keys;
}

const PeerBlockRenderer::KeySet& PeerBlockRenderer::ownedKeys() {
    static const KeySet keys = [] {
        KeySet owned = retiredKeys();
        for (const auto key : renderedKeys()) {
            // emplace builds the string from the view, a conversion that is explicit and would not
            // happen by itself.
            owned.emplace(key);
        }
        return owned;
    }();
    return keys;
}

std::string PeerBlockRenderer::render(const PeerSettings& settings, std::string_view password,
                                      const std::vector<std::string>& carried) {
    BlockWriter block;
    block.string(Key::name, settings.instance);
    block.string(Key::displayName, settings.displayName);
    block.strings(Key::rendezvousEndpoints, settings.rendezvousEndpoints);
    // A missing URL and an empty one both end up as no line.
    block.string(Key::rendezvousDialURL, settings.rendezvousDialURL.value_or(""));
    block.string(Key::password, password);
    block.string(Key::meshName, settings.meshName);
    if (settings.meshNameRev != 0) {
        block.number(Key::meshNameRev, settings.meshNameRev);
    }
    block.string(Key::overlayCIDR, settings.overlayCIDR);
    if (settings.linkMode != LinkMode::automatic) {
        block.raw(Key::linkMode, settings.linkMode);
    }
    block.strings(Key::relayEndpoints, settings.relayEndpoints);
    block.flag(Key::enableTUN, settings.enableTUN);
    block.raw(Key::shellAccess, settings.shellAccess);
    block.string(Key::shellUser, settings.shellUser);
    block.flag(Key::shellAllowRoot, settings.shellAllowRoot);
    block.raw(Key::desktopAccess, settings.desktopAccess);
    block.string(Key::exportRoot, settings.exportRoot);
    block.raw(Key::filesAccess, settings.filesAccess);
    block.raw(Key::filesWriteAccess, settings.filesWriteAccess);
    block.flag(Key::exportNFS, settings.exportNFS);
    block.flag(Key::nfsStrictSync, settings.nfsStrictSync);
    block.strings(Key::exposePorts, settings.exposePorts);
    block.raw(Key::portsAccess, settings.portsAccess);
    if (settings.txDupSmall != 0) {
        block.number(Key::txDupSmall, settings.txDupSmall);
    }
    block.raw(Key::congestion, settings.congestion);
    block.raw(Key::cipher, settings.cipher);
    // A block at the default carries no mtu line, so it follows defaultMTU if that constant is
    // ever changed.
    if (settings.mtu != PeerSettings::defaultMTU) {
        block.number(Key::mtu, settings.mtu);
    }
    block.number(Key::quicTimeoutMs, settings.quicTimeoutMs);
    block.raw(Key::udpMode, settings.udpMode);
    // Unset tuning values write nothing; the table decides both the key and the member it is read
    // from.
    for (const auto& field : AdvancedTuning::fields) {
        block.number(field.tomlKey, settings.advanced.*field.member);
    }
    // Must stay last. In TOML a key belongs to the nearest table header above it, so a carried
    // entry that opened a sub-table would take over any key written after it.
    block.carried(carried);
    return std::move(block).finish();
}

}  // namespace zendrova
