/*
 * Converts peer settings between their three forms: the TOML block, the JSON of the settings store
 * and the record in memory. decodeBlock reads a block through BlockValues, falling back to
 * defaults and to keys of older builds, while fromJSON asks for most keys as required. The tuning
 * values are handled by one table that the block decoder, the renderer and both JSON directions
 * walk. The rest works on a filled record or on plain text: normalizing addresses, checking the
 * file access rules and building the shell command line.
 */
#include "zendrova/configuration/PeerSettings.hpp"

#include "zendrova/configuration/ConfigurationJson.hpp"

#include "zendrova/common/RawTextJSON.hpp"
#include "zendrova/common/TextTrim.hpp"
#include "zendrova/configuration/ExposePorts.hpp"
#include "zendrova/configuration/MeshAddress.hpp"
#include "zendrova/configuration/PeerBlockKeys.hpp"
#include "zendrova/configuration/TOML.hpp"

namespace zendrova {

namespace Key = PeerBlockKey;

// Each row ties a TOML key and a JSON key to the member that holds the value, and the row order is
// also the order in the rendered block. The array size is written out, so an extra row does not
// compile until the size here and in the declaration is raised.
const std::array<AdvancedTuning::Field, 11> AdvancedTuning::fields{{
    {Key::discoveryIntervalMs, "discoveryIntervalMs", &AdvancedTuning::discoveryIntervalMs},
    {Key::punchKeepaliveMs, "punchKeepaliveMs", &AdvancedTuning::punchKeepaliveMs},
    {Key::punchMaxIdleMs, "punchMaxIdleMs", &AdvancedTuning::punchMaxIdleMs},
    {Key::sessionHealthIntervalMs, "sessionHealthIntervalMs", &AdvancedTuning::sessionHealthIntervalMs},
    {Key::reconnectBackoffMinMs, "reconnectBackoffMinMs", &AdvancedTuning::reconnectBackoffMinMs},
    {Key::reconnectBackoffMaxMs, "reconnectBackoffMaxMs", &AdvancedTuning::reconnectBackoffMaxMs},
    {Key::punchRetryBackoffMinMs, "punchRetryBackoffMinMs", &AdvancedTuning::punchRetryBackoffMinMs},
    {Key::punchRetryBackoffMaxMs, "punchRetryBackoffMaxMs", &AdvancedTuning::punchRetryBackoffMaxMs},
    {Key::wakeProbeTimeoutMs, "wakeProbeTimeoutMs", &AdvancedTuning::wakeProbeTimeoutMs},
    {Key::punchTimeoutMs, "punchTimeoutMs", &AdvancedTuning::punchTimeoutMs},
    {Key::reflexiveTimeoutMs, "reflexiveTimeoutMs", &AdvancedTuning::reflexiveTimeoutMs},
}};

// The second parameter carries no data; it only lets overload resolution choose the reader by the
// type wanted.
AdvancedTuning fromJSON(const json::Value& value, std::type_identity<AdvancedTuning>) {
    const json::ObjectReader reader(value);
    AdvancedTuning tuning;
    for (const auto& field : AdvancedTuning::fields) {
        tuning.*field.member = reader.optional<std::uint64_t>(field.jsonKey);
    }
    return tuning;
}

json::Value toJSON(const AdvancedTuning& record) {
    json::Value object = json::Value::object();
    for (const auto& field : AdvancedTuning::fields) {
        // data() hands over a bare pointer without a length, so the JSON keys in the table must be
        // null-terminated, as string literals are.
        json::putOptional(object, field.jsonKey.data(), record.*field.member);
    }
    return object;
}

namespace {

// JSON keys of the settings store.
constexpr const char* instanceJSON = "instance";
// These keys are separate from the TOML ones and spelled differently: displayName here,
// display_name in the block. Renaming one side does not touch the other, but a renamed JSON key no
// longer matches stores already written.
constexpr const char* displayNameJSON = "displayName";
constexpr const char* rendezvousEndpointsJSON = "rendezvousEndpoints";
constexpr const char* rendezvousDialURLJSON = "rendezvousDialURL";
constexpr const char* meshNameJSON = "meshName";
constexpr const char* meshNameRevJSON = "meshNameRev";
constexpr const char* overlayCIDRJSON = "overlayCIDR";
constexpr const char* linkModeJSON = "linkMode";
constexpr const char* relayEndpointsJSON = "relayEndpoints";
constexpr const char* enableTUNJSON = "enableTUN";
constexpr const char* mtuJSON = "mtu";
constexpr const char* shellAccessJSON = "shellAccess";
constexpr const char* shellUserJSON = "shellUser";
constexpr const char* shellAllowRootJSON = "shellAllowRoot";
constexpr const char* desktopAccessJSON = "desktopAccess";
constexpr const char* exportRootJSON = "exportRoot";
constexpr const char* filesAccessJSON = "filesAccess";
constexpr const char* filesWriteAccessJSON = "filesWriteAccess";
constexpr const char* exportNFSJSON = "exportNFS";
constexpr const char* nfsStrictSyncJSON = "nfsStrictSync";
constexpr const char* exposePortsJSON = "exposePorts";
constexpr const char* portsAccessJSON = "portsAccess";
constexpr const char* txDupSmallJSON = "txDupSmall";
constexpr const char* congestionJSON = "congestion";
constexpr const char* cipherJSON = "cipher";
constexpr const char* quicTimeoutMsJSON = "quicTimeoutMs";
constexpr const char* udpModeJSON = "udpMode";
// Holds a nested object with the tuning values, where the other keys sit directly in the settings
// object.
constexpr const char* advancedJSON = "advanced";

// The values of one block, read the forgiving way: a missing or invalid value is nothing and
// the caller applies the field's default.
class BlockValues {
public:
    // Parses the text once; the lookups below all read from the stored result.
    explicit BlockValues(std::string_view text) : values_(TOML::values(text)) {}

    // Returns a pointer into values_, valid only as long as this object lives, or null when the
    // key is missing. Every reader below goes through it and so has to handle null.
    const std::string* find(std::string_view key) const {
        const auto found = values_.find(key);
        return found == values_.end() ? nullptr : &found->second;
    }
    // Tells about presence alone: a key with an empty or invalid value still counts.
    bool has(std::string_view key) const { return find(key) != nullptr; }

    std::string string(std::string_view key) const {
        const auto* value = find(key);
        return value ? *value : std::string();
    }
    // Unlike string, keeps a missing key apart from one that is present but empty.
    std::optional<std::string> optionalString(std::string_view key) const {
        const auto* value = find(key);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    std::vector<std::string> strings(std::string_view key) const {
        const auto* value = find(key);
        return value ? TOML::stringArray(*value) : std::vector<std::string>();
    }
    // A missing key is false, which matches the renderer leaving false flags out.
    bool boolean(std::string_view key) const {
        const auto* value = find(key);
        return value && TOML::boolean(*value);
    }
    // Text that names no enumerator gives nothing, the same as a missing key, so the caller cannot
    // tell the two apart.
    template <HasRawTexts E>
    std::optional<E> raw(std::string_view key) const {
        const auto* value = find(key);
        return value ? fromRaw<E>(*value) : std::nullopt;
    }
    // The strict reader: 1_400 is not a number here.
    template <std::integral T>
    std::optional<T> integer(std::string_view key) const {
        const auto* value = find(key);
        return value ? TOML::integer<T>(*value) : std::nullopt;
    }
    // The tolerant reader: 1_400 is read as 1400, the digit grouping that TOML allows.
    template <std::integral T>
    std::optional<T> integerIgnoringUnderscores(std::string_view key) const {
        const auto* value = find(key);
        return value ? TOML::integerIgnoringUnderscores<T>(*value) : std::nullopt;
    }

private:
    TOML::Values values_;
};

// The new key wins by being present, not by having content. An empty relay_endpoints array beside
// a filled relay_url therefore gives no relays, and a list the user cleared does not come back.
std::vector<std::string> decodeRelayEndpoints(const BlockValues& values) {
    if (values.has(Key::relayEndpoints)) {
        return values.strings(Key::relayEndpoints);
    }
    // Older builds stored a single relay.
    if (const auto legacy = values.string(Key::relayURL); !legacy.empty()) {
        return {legacy};
    }
    return {};
}

// An unknown udp_mode is treated like a missing one, so the older flag still gets its say. With
// neither key usable the result stays empty, which the renderer writes as no line.
std::optional<UDPMode> decodeUDPMode(const BlockValues& values) {
    if (const auto mode = values.raw<UDPMode>(Key::udpMode)) {
        return mode;
    }
    // Presence matters here: an explicit false selects stream, while a missing flag leaves the
    // mode unset.
    if (const auto* unreliable = values.find(Key::udpUnreliable)) {
        return TOML::boolean(*unreliable) ? UDPMode::datagram : UDPMode::stream;
    }
    return std::nullopt;
}

// Older builds stored each exposed service as a peer.web_service section.
std::vector<std::string> decodeExposePorts(const BlockValues& values, const std::vector<std::string>& webServiceSections) {
    // As with the relays, a present key switches the legacy sections off even when its list is
    // empty.
    if (values.has(Key::exposePorts)) {
        return values.strings(Key::exposePorts);
    }
    std::vector<std::string> entries;
    for (const auto& section : webServiceSections) {
        // Each section is parsed by itself, so its name key cannot be mistaken for the peer's.
        const BlockValues service(section);
        const auto port = service.integerIgnoringUnderscores<std::uint16_t>(Key::webServicePort);
        // A section without a readable port is skipped and the remaining ones are still converted.
        if (!port) {
            continue;
        }
        entries.push_back(ExposePorts::spec(WebService{
            service.string(Key::webServiceName),
            *port,
            service.string(Key::webServicePath),
            service.boolean(Key::webServiceTLS),
            std::nullopt,
        }));
    }
    return entries;
}

// A missing or misspelt level becomes off, so a typing error in the block does not open access.
AccessLevel accessLevel(const BlockValues& values, std::string_view key) {
    return values.raw<AccessLevel>(key).value_or(AccessLevel::off);
}

json::Value accessJSON(AccessLevel level) { return std::string(rawValue(level)); }

}  // namespace

// Builds a new record rather than changing base: only the instance is taken from there, and its
// other fields have no influence. Since a missing key gives the default, a setting removed from
// the block does not survive from an earlier record.
PeerSettings PeerSettings::decodeBlock(std::string_view block, const std::vector<std::string>& webServiceSections,
                                       const PeerSettings& base) {
    const BlockValues values(block);
    PeerSettings settings(base.instance);
    settings.displayName = values.string(Key::displayName);
    settings.rendezvousEndpoints = values.strings(Key::rendezvousEndpoints);
    // Kept optional so that a missing URL stays distinct from an empty one in the record, although
    // the renderer writes neither.
    settings.rendezvousDialURL = values.optionalString(Key::rendezvousDialURL);
    settings.meshName = values.string(Key::meshName);
    // Uses the strict reader as PeerLogin does, so both see the same revision: 1_2 is 0 in either
    // place.
    settings.meshNameRev = values.integer<std::uint64_t>(Key::meshNameRev).value_or(0);
    settings.overlayCIDR = values.string(Key::overlayCIDR);
    settings.linkMode = values.raw<LinkMode>(Key::linkMode).value_or(LinkMode::automatic);
    settings.relayEndpoints = decodeRelayEndpoints(values);
    settings.enableTUN = values.boolean(Key::enableTUN);
    // An unreadable value becomes the default, which the renderer leaves out, so a later rewrite
    // drops the bad line.
    settings.mtu = values.integerIgnoringUnderscores<std::uint16_t>(Key::mtu).value_or(defaultMTU);
    settings.shellAccess = accessLevel(values, Key::shellAccess);
    settings.shellUser = values.string(Key::shellUser);
    settings.shellAllowRoot = values.boolean(Key::shellAllowRoot);
    settings.desktopAccess = accessLevel(values, Key::desktopAccess);
    settings.exportRoot = values.string(Key::exportRoot);
    settings.filesAccess = accessLevel(values, Key::filesAccess);
    settings.filesWriteAccess = accessLevel(values, Key::filesWriteAccess);
    settings.exportNFS = values.boolean(Key::exportNFS);
    settings.nfsStrictSync = values.boolean(Key::nfsStrictSync);
    settings.exposePorts = decodeExposePorts(values, webServiceSections);
    settings.portsAccess = accessLevel(values, Key::portsAccess);
    settings.txDupSmall = values.integerIgnoringUnderscores<std::int64_t>(Key::txDupSmall).value_or(0);
    // Here and for the cipher, an unknown name leaves the field unset instead of choosing a
    // substitute.
    settings.congestion = values.raw<Congestion>(Key::congestion);
    settings.cipher = values.raw<Cipher>(Key::cipher);
    settings.quicTimeoutMs = values.integerIgnoringUnderscores<std::uint64_t>(Key::quicTimeoutMs);
    settings.udpMode = decodeUDPMode(values);
    // The same table as in render, so a tuning value is read under the key it was written with.
    for (const auto& field : AdvancedTuning::fields) {
        settings.advanced.*field.member = values.integerIgnoringUnderscores<std::uint64_t>(field.tomlKey);
    }
    return settings;
}

// Applies no defaults of its own, in contrast to decodeBlock. A field added as required therefore
// also demands its key from stores saved earlier, which did not have it.
PeerSettings fromJSON(const json::Value& value, std::type_identity<PeerSettings>) {
    const json::ObjectReader reader(value);
    // The instance comes first because the record is constructed from it.
    PeerSettings settings(reader.required<std::string>(instanceJSON));
    settings.displayName = reader.required<std::string>(displayNameJSON);
    settings.rendezvousEndpoints = reader.requiredArray<std::string>(rendezvousEndpointsJSON);
    settings.rendezvousDialURL = reader.optional<std::string>(rendezvousDialURLJSON);
    settings.meshName = reader.required<std::string>(meshNameJSON);
    settings.meshNameRev = reader.required<std::uint64_t>(meshNameRevJSON);
    settings.overlayCIDR = reader.required<std::string>(overlayCIDRJSON);
    settings.linkMode = json::requiredRaw<LinkMode>(reader, linkModeJSON);
    settings.relayEndpoints = reader.requiredArray<std::string>(relayEndpointsJSON);
    settings.enableTUN = reader.required<bool>(enableTUNJSON);
    settings.mtu = reader.required<std::uint16_t>(mtuJSON);
    settings.shellAccess = json::requiredRaw<AccessLevel>(reader, shellAccessJSON);
    settings.shellUser = reader.required<std::string>(shellUserJSON);
    settings.shellAllowRoot = reader.required<bool>(shellAllowRootJSON);
    settings.desktopAccess = json::requiredRaw<AccessLevel>(reader, desktopAccessJSON);
    settings.exportRoot = reader.required<std::string>(exportRootJSON);
    settings.filesAccess = json::requiredRaw<AccessLevel>(reader, filesAccessJSON);
    settings.filesWriteAccess = json::requiredRaw<AccessLevel>(reader, filesWriteAccessJSON);
    settings.exportNFS = reader.required<bool>(exportNFSJSON);
    settings.nfsStrictSync = reader.required<bool>(nfsStrictSyncJSON);
    settings.exposePorts = reader.requiredArray<std::string>(exposePortsJSON);
    settings.portsAccess = json::requiredRaw<AccessLevel>(reader, portsAccessJSON);
    settings.txDupSmall = reader.required<std::int64_t>(txDupSmallJSON);
    // The three fields read leniently are optionals and can stay unset; link mode and the access
    // levels have no empty state and are read as required.
    settings.congestion = json::lenientRaw<Congestion>(reader, congestionJSON);
    settings.cipher = json::lenientRaw<Cipher>(reader, cipherJSON);
    settings.quicTimeoutMs = reader.optional<std::uint64_t>(quicTimeoutMsJSON);
    settings.udpMode = json::lenientRaw<UDPMode>(reader, udpModeJSON);
    // Required as a whole even when no tuning is set, which works because toJSON puts the object
    // in every time.
    settings.advanced = reader.required<AdvancedTuning>(advancedJSON);
    return settings;
}

// The counterpart of fromJSON: whatever is required there must be set here without a condition,
// and the optional fields go through the putOptional helpers.
json::Value toJSON(const PeerSettings& record) {
    json::Value object = json::Value::object();
    object[instanceJSON] = record.instance;
    object[displayNameJSON] = record.displayName;
    object[rendezvousEndpointsJSON] = record.rendezvousEndpoints;
    json::putOptional(object, rendezvousDialURLJSON, record.rendezvousDialURL);
    object[meshNameJSON] = record.meshName;
    object[meshNameRevJSON] = record.meshNameRev;
    object[overlayCIDRJSON] = record.overlayCIDR;
    object[linkModeJSON] = std::string(rawValue(record.linkMode));
    object[relayEndpointsJSON] = record.relayEndpoints;
    object[enableTUNJSON] = record.enableTUN;
    object[mtuJSON] = record.mtu;
    // Stored as the enumeration's raw text, the same word the block uses, not as a number that
    // would shift if enumerators were reordered.
    object[shellAccessJSON] = accessJSON(record.shellAccess);
    object[shellUserJSON] = record.shellUser;
    object[shellAllowRootJSON] = record.shellAllowRoot;
    object[desktopAccessJSON] = accessJSON(record.desktopAccess);
    object[exportRootJSON] = record.exportRoot;
    object[filesAccessJSON] = accessJSON(record.filesAccess);
    object[filesWriteAccessJSON] = accessJSON(record.filesWriteAccess);
    object[exportNFSJSON] = record.exportNFS;
    object[nfsStrictSyncJSON] = record.nfsStrictSync;
    object[exposePortsJSON] = record.exposePorts;
    object[portsAccessJSON] = accessJSON(record.portsAccess);
    object[txDupSmallJSON] = record.txDupSmall;
    json::putOptionalRaw(object, congestionJSON, record.congestion);
    json::putOptionalRaw(object, cipherJSON, record.cipher);
    json::putOptional(object, quicTimeoutMsJSON, record.quicTimeoutMs);
    json::putOptionalRaw(object, udpModeJSON, record.udpMode);
    object[advancedJSON] = toJSON(record.advanced);
    return object;
}

// An empty shell user means that none was chosen, so the caller's current user is used; a
// configured one takes precedence.
std::string PeerSettings::effectiveShellUser(std::string_view current) const {
    return shellUser.empty() ? std::string(current) : shellUser;
}

// Rewrites the addresses in place. The two lists differ on blank entries: rendezvous entries keep
// their number and positions, while blank relays are dropped.
void PeerSettings::normalizeAddresses() {
    for (auto& endpoint : rendezvousEndpoints) {
        endpoint = MeshAddress::canonicalRendezvous(endpoint);  // "" for a blank entry, kept in place
    }
    // An unset URL stays unset, so normalizing does not turn "missing" into "empty".
    if (rendezvousDialURL) {
        rendezvousDialURL = MeshAddress::canonicalRendezvous(*rendezvousDialURL);
    }
    // Collected in a second list because entries may drop out: a blank one followed by a relay
    // leaves a list of one.
    std::vector<std::string> relays;
    for (const auto& endpoint : relayEndpoints) {
        if (!text::trimWhitespace(endpoint).empty()) {
            relays.push_back(MeshAddress::canonicalRelay(endpoint));
        }
    }
    relayEndpoints = std::move(relays);
}

// Returns the first broken rule as a message naming the TOML keys, or nothing when both rules
// hold. A record with two problems shows the second only after the first is solved.
std::optional<std::string> AccessValidation::problem(const PeerSettings& settings) {
    const std::string quote = "\"";
    // A root made up of blanks counts as missing. With file access off the root is not needed and
    // may stay empty.
    if (settings.filesAccess != AccessLevel::off && text::trimBlanks(settings.exportRoot).empty()) {
        return std::string(Key::filesAccess) + " = " + quote + std::string(rawValue(settings.filesAccess)) + quote +
               " needs " + std::string(Key::exportRoot) + " (--export-root)";
    }
    // Compares enumerators by their order, so AccessLevel has to run from the narrowest level to
    // the widest. Equal levels pass. With file access off, this is the rule that catches any write
    // access above off.
    if (settings.filesWriteAccess > settings.filesAccess) {
        return std::string(Key::filesWriteAccess) + " (" + quote + std::string(rawValue(settings.filesWriteAccess)) +
               quote + ") may not be wider than " + std::string(Key::filesAccess) + " (" + quote +
               std::string(rawValue(settings.filesAccess)) + quote + ")";
    }
    return std::nullopt;
}

// Makes one literal word for a POSIX shell: inside single quotes nothing is expanded. Empty text
// gives a pair of quotes, so the argument is not lost.
std::string PeerShellCommand::quote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            // A single quote cannot be escaped inside single quotes, so the word is closed, an
            // escaped quote is added and the word is opened again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

// Builds two nested command lines. The inner one starts the cli's mesh shell command for the peer,
// and the outer one hands that whole line to the runner together with the login shell.
std::string PeerShellCommand::command(std::string_view runner, std::string_view cli, std::string_view home,
                                      std::string_view instance, std::string_view peerID,
                                      std::string_view loginShell) {
    const auto quotedWords = [](std::initializer_list<std::string_view> words) {
        // exec replaces the shell that reads the line, so it does not linger as a parent process.
        std::string line = "exec";
        for (const auto word : words) {
            line += ' ';
            line += quote(word);
        }
        return line;
    };
    // Passed as an argument to env, which sets the variable for the cli. The shell itself would
    // not take a fully quoted word as an assignment.
    const std::string homeAssignment = "HOME=" + std::string(home);
    const auto inner =
        quotedWords({"/usr/bin/env", homeAssignment, cli, "mesh", "shell", "--instance", instance, peerID});
    // The inner line is quoted a second time and so stays one word; its own quotes turn into the
    // '\'' form and come back when the outer shell parses the line.
    return quotedWords({runner, loginShell, inner});
}

}  // namespace zendrova
