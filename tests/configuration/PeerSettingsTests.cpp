/*
 * Follows one settings record through its forms: decoded from a TOML block, rendered back to one,
 * and written to and read from JSON. TOML decoding is lenient and falls back to defaults or older
 * keys, whereas JSON decoding throws on a missing or bad required value. A fully filled record
 * ties the tests together, since rendering it and decoding it again must give an equal record. The
 * remaining tests cover address clean-up, access rules and the quoting of a nested shell command.
 */
#include "zendrova/configuration/ConfigurationJson.hpp"
#include "zendrova/configuration/PeerBlockRenderer.hpp"
#include "zendrova/configuration/PeerSettings.hpp"
#include "zendrova/configuration/TOML.hpp"

#include <gtest/gtest.h>

namespace zendrova {
namespace {

using Strings = std::vector<std::string>;

// Puts the block header in front, so that a test states only the keys it is about. The base record
// supplies the instance name, and web service sections are passed separately because the decoder
// takes them as a list of their own.
PeerSettings decode(const std::string& body, const Strings& webServices = {}) {
    return PeerSettings::decodeBlock("[[peer]]\n" + body, webServices, PeerSettings("work"));
}

// A record with every field away from its default.
PeerSettings everythingSet() {
    PeerSettings s("work");
    s.displayName = "Work \"laptop\"";
    s.rendezvousEndpoints = {"zendrova://r1.example", "zendrova://r2.example:7000"};
    s.rendezvousDialURL = "zendrova://dial.example";
    s.meshName = "Team\tAlpha";
    // The largest unsigned 64-bit value shows that neither the TOML nor the JSON path squeezes the
    // number through a signed or floating type.
    s.meshNameRev = 18446744073709551615ull;
    s.overlayCIDR = "10.77.0.0/16";
    s.linkMode = LinkMode::relayOnly;
    s.relayEndpoints = {"zendrova://relay.example"};
    s.enableTUN = true;
    s.mtu = 1280;
    s.shellAccess = AccessLevel::owner;
    s.shellUser = "ada";
    s.shellAllowRoot = true;
    s.desktopAccess = AccessLevel::admin;
    s.exportRoot = "/srv/share";
    s.filesAccess = AccessLevel::member;
    s.filesWriteAccess = AccessLevel::admin;
    s.exportNFS = true;
    s.nfsStrictSync = true;
    s.exposePorts = {"80", "https://8443=wiki:/w@admin"};
    s.portsAccess = AccessLevel::member;
    s.txDupSmall = -3;
    s.congestion = Congestion::bbr;
    s.cipher = Cipher::aes128Gcm;
    // Zero is a value here and differs from an absent timeout, so it has to be rendered and must
    // survive the round trip.
    s.quicTimeoutMs = 0;
    s.udpMode = UDPMode::datagram;
    // Walks the table of member pointers, so a tuning field added to the table is filled too. Each
    // field gets its own value, 0, 1000, 2000 and so on, which makes two swapped fields show up as
    // a mismatch. The first one is a present 0, not an absent value.
    for (std::size_t i = 0; i < AdvancedTuning::fields.size(); ++i) {
        s.advanced.*AdvancedTuning::fields[i].member = i * 1000;
    }
    return s;
}

TEST(PeerSettings, DecodesAMissingBlockToDefaults) {
    const auto settings = decode("");
    EXPECT_EQ(settings, PeerSettings("work"));
    EXPECT_EQ(settings.mtu, 1400);
    EXPECT_EQ(settings.linkMode, LinkMode::automatic);
    EXPECT_FALSE(settings.rendezvousDialURL.has_value());
}

TEST(PeerSettings, DecodesEachKeyWithItsFallback) {
    struct Case {
        std::string body;
        std::function<bool(const PeerSettings&)> holds;
        const char* what;
    };
    // An unreadable value falls back without an error, and the fallback depends on the key: mtu
    // returns to 1400, an access level to off, an optional such as congestion to absent.
    // Underscores are dropped for mtu, so 1_500 is 1500, but not for mesh_name_rev, where 1_000
    // fails and gives 0. The decoder checks the width of mtu, not its sensible range, hence 0 is
    // kept and 65536 is not.
    const std::vector<Case> cases = {
        {"link_mode = \"sideways\"", [](auto& s) { return s.linkMode == LinkMode::automatic; }, "unknown link mode"},
        {"link_mode = 'direct-only'", [](auto& s) { return s.linkMode == LinkMode::directOnly; }, "link mode"},
        {"congestion = \"reno\"", [](auto& s) { return !s.congestion; }, "unknown congestion"},
        {"cipher = \"aes-256-gcm\"", [](auto& s) { return s.cipher == Cipher::aes256Gcm; }, "cipher"},
        {"shell_access = \"everyone\"", [](auto& s) { return s.shellAccess == AccessLevel::off; }, "unknown level"},
        {"ports_access = member", [](auto& s) { return s.portsAccess == AccessLevel::member; }, "bare level"},
        {"enable_tun = TRUE", [](auto& s) { return !s.enableTUN; }, "capital TRUE"},
        {"enable_tun = true # on", [](auto& s) { return s.enableTUN; }, "true with comment"},
        {"mtu = 1_500", [](auto& s) { return s.mtu == 1500; }, "mtu with underscore"},
        {"mtu = 0", [](auto& s) { return s.mtu == 0; }, "mtu 0"},
        {"mtu = -1", [](auto& s) { return s.mtu == 1400; }, "negative mtu"},
        {"mtu = 65536", [](auto& s) { return s.mtu == 1400; }, "mtu beyond 16 bits"},
        {"mesh_name_rev = 1_000", [](auto& s) { return s.meshNameRev == 0; }, "rev keeps underscores"},
        {"mesh_name_rev = 7", [](auto& s) { return s.meshNameRev == 7; }, "rev"},
        {"tx_dup_small = -2_0", [](auto& s) { return s.txDupSmall == -20; }, "signed with underscore"},
        {"tx_dup_small = x", [](auto& s) { return s.txDupSmall == 0; }, "invalid signed"},
        {"quic_timeout_ms = 0", [](auto& s) { return s.quicTimeoutMs == 0u; }, "present zero"},
        {"quic_timeout_ms = -5", [](auto& s) { return !s.quicTimeoutMs; }, "invalid timeout"},
        {"punch_timeout_ms = 2_500", [](auto& s) { return s.advanced.punchTimeoutMs == 2500u; }, "advanced"},
        {"rendezvous_dial_url = \"\"", [](auto& s) { return s.rendezvousDialURL == ""; }, "empty dial URL kept"},
        {"rendezvous_endpoints = [\n  \"a\", # first\n  'b',\n]",
         [](auto& s) { return s.rendezvousEndpoints == Strings{"a", "b"}; }, "endpoints over lines"},
        {"display_name = 'x'\ndisplay_name = 'y'", [](auto& s) { return s.displayName == "y"; }, "later key wins"},
        {"name = \"other\"", [](auto& s) { return s.instance == "work"; }, "instance from base"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(c.holds(decode(c.body))) << c.what;
    }
}

TEST(PeerSettings, FallsBackToLegacyKeys) {
    // Relays: relay_endpoints wins, then a non-empty relay_url, else none.
    EXPECT_EQ(decode("relay_url = \"zendrova://old\"").relayEndpoints, Strings{"zendrova://old"});
    EXPECT_EQ(decode("relay_url = \"\"").relayEndpoints, Strings{});
    EXPECT_EQ(decode("").relayEndpoints, Strings{});
    // A list that is present but empty still wins, so a user who removed the last relay does not
    // get the old one back.
    EXPECT_EQ(decode("relay_endpoints = []\nrelay_url = \"old\"").relayEndpoints, Strings{});

    // UDP mode: udp_mode wins, then udp_unreliable, else absent.
    EXPECT_EQ(decode("udp_unreliable = false").udpMode, UDPMode::stream);
    EXPECT_EQ(decode("udp_unreliable = true").udpMode, UDPMode::datagram);
    // Only the exact word true counts as true, so yes reads as false and selects stream.
    EXPECT_EQ(decode("udp_unreliable = yes").udpMode, UDPMode::stream);
    EXPECT_EQ(decode("udp_mode = \"datagram\"\nudp_unreliable = false").udpMode, UDPMode::datagram);
    // An unknown udp_mode counts as absent, which lets the older key decide.
    EXPECT_EQ(decode("udp_mode = \"bogus\"\nudp_unreliable = false").udpMode, UDPMode::stream);
    EXPECT_EQ(decode("").udpMode, std::nullopt);

    // Exposed ports: expose_ports wins, else the web_service sections that have a valid port.
    const Strings services = {
        "[[peer.web_service]]\nname = \"wiki\"\nport = 8_080\npath = \"/w\"\ntls = true\nlevel = \"admin\"\n",
        "[[peer.web_service]]\nname = \"no port\"\n",
        "[[peer.web_service]]\nport = 70000\n",
        "[[peer.web_service]]\nport = 81\ntls = TRUE\n",
    };
    EXPECT_EQ(decode("", services).exposePorts, (Strings{"https://8080=wiki:/w", "http://81"}));
    EXPECT_EQ(decode("expose_ports = [\"22\"]", services).exposePorts, Strings{"22"});
    EXPECT_EQ(decode("expose_ports = []", services).exposePorts, Strings{});
}

TEST(PeerBlockRenderer, RendersDefaultsAsHeaderNameAndAccessKeys) {
    // Keys at their default are left out, except the five access levels, which are written even
    // when off. The empty password passed here also leaves no line.
    EXPECT_EQ(PeerBlockRenderer::render(PeerSettings("work"), "", {}),
              "[[peer]]\n"
              "name = \"work\"\n"
              "shell_access = \"off\"\n"
              "desktop_access = \"off\"\n"
              "files_access = \"off\"\n"
              "files_write_access = \"off\"\n"
              "ports_access = \"off\"\n");
    // Without an instance name the name line is dropped, and an empty dial URL is left out just
    // like an absent one. That form therefore does not come back from a round trip as an empty
    // string.
    PeerSettings unnamed;
    unnamed.rendezvousDialURL = "";
    unnamed.quicTimeoutMs = std::nullopt;
    // The extra entries go in as raw text after the rendered keys, each ended by a line feed, so a
    // value spanning several lines keeps its layout.
    EXPECT_EQ(PeerBlockRenderer::render(unnamed, "", {"mesh_id = \"m\"", "arr = [\n  1,\n]"}),
              "[[peer]]\n"
              "shell_access = \"off\"\n"
              "desktop_access = \"off\"\n"
              "files_access = \"off\"\n"
              "files_write_access = \"off\"\n"
              "ports_access = \"off\"\n"
              "mesh_id = \"m\"\n"
              "arr = [\n  1,\n]\n");
}

TEST(PeerBlockRenderer, RendersEveryKeyInOrder) {
    // The password is an argument of its own and not part of the record. Its quote character
    // checks that it is escaped like the other strings.
    const auto text = PeerBlockRenderer::render(everythingSet(), "s3cret\"", {"mesh_id = \"abc\""});
    EXPECT_EQ(text,
              "[[peer]]\n"
              "name = \"work\"\n"
              "display_name = \"Work \\\"laptop\\\"\"\n"
              "rendezvous_endpoints = [\"zendrova://r1.example\", \"zendrova://r2.example:7000\"]\n"
              "rendezvous_dial_url = \"zendrova://dial.example\"\n"
              "password = \"s3cret\\\"\"\n"
              "mesh_name = \"Team\\tAlpha\"\n"
              "mesh_name_rev = 18446744073709551615\n"
              "overlay_cidr = \"10.77.0.0/16\"\n"
              "link_mode = \"relay-only\"\n"
              "relay_endpoints = [\"zendrova://relay.example\"]\n"
              "enable_tun = true\n"
              "shell_access = \"owner\"\n"
              "shell_user = \"ada\"\n"
              "shell_allow_root = true\n"
              "desktop_access = \"admin\"\n"
              "export_root = \"/srv/share\"\n"
              "files_access = \"member\"\n"
              "files_write_access = \"admin\"\n"
              "export_nfs = true\n"
              "nfs_strict_sync = true\n"
              "expose_ports = [\"80\", \"https://8443=wiki:/w@admin\"]\n"
              "ports_access = \"member\"\n"
              "tx_dup_small = -3\n"
              "congestion = \"bbr\"\n"
              "cipher = \"aes-128-gcm\"\n"
              "mtu = 1280\n"
              "quic_timeout_ms = 0\n"
              "udp_mode = \"datagram\"\n"
              "discovery_interval_ms = 0\n"
              "punch_keepalive_ms = 1000\n"
              "punch_max_idle_ms = 2000\n"
              "session_health_interval_ms = 3000\n"
              "reconnect_backoff_min_ms = 4000\n"
              "reconnect_backoff_max_ms = 5000\n"
              "punch_retry_backoff_min_ms = 6000\n"
              "punch_retry_backoff_max_ms = 7000\n"
              "wake_probe_timeout_ms = 8000\n"
              "punch_timeout_ms = 9000\n"
              "reflexive_timeout_ms = 10000\n"
              "mesh_id = \"abc\"\n");
    // Rendering and decoding again gives the same record and the password back.
    EXPECT_EQ(PeerSettings::decodeBlock(text, {}, PeerSettings("work")), everythingSet());
    // The record comparison cannot notice a lost password, so it is read from the raw values
    // instead.
    EXPECT_EQ(TOML::values(text).at("password"), "s3cret\"");
}

TEST(PeerBlockRenderer, KeySetsMatchTheRenderer) {
    // 39 rendered and 11 retired keys add up to the 50 owned ones, so a key listed in both groups
    // would upset the total. A new rendered key has to raise the first and last count together.
    // mesh_id is not owned, which is why it travels as an extra entry.
    EXPECT_EQ(PeerBlockRenderer::renderedKeys().size(), 39u);
    EXPECT_EQ(PeerBlockRenderer::retiredKeys().size(), 11u);
    EXPECT_EQ(PeerBlockRenderer::ownedKeys().size(), 50u);
    EXPECT_TRUE(PeerBlockRenderer::ownedKeys().contains("allow_shell"));
    EXPECT_FALSE(PeerBlockRenderer::ownedKeys().contains("mesh_id"));
    // Every key the full record renders is a rendered key, in the same order.
    std::vector<std::string> rendered;
    // The password must not be empty here, or its line would be missing and the comparison with
    // the key list would fail.
    for (const auto& entry : TOML::entries(PeerBlockRenderer::render(everythingSet(), "p", {}))) {
        rendered.push_back(entry.key);
    }
    EXPECT_EQ(rendered, std::vector<std::string>(PeerBlockRenderer::renderedKeys().begin(),
                                                 PeerBlockRenderer::renderedKeys().end()));
}

TEST(PeerSettings, EncodesAndDecodesJSON) {
    const auto full = everythingSet();
    EXPECT_EQ(json::read<PeerSettings>(toJSON(full)), full);

    // Optional fields without a value are left out of the object, while advanced is present even
    // when empty. Reading relies on that difference: a missing cipher is fine, a missing advanced
    // is an error.
    const auto defaults = toJSON(PeerSettings("home"));
    for (const auto* absent : {"rendezvousDialURL", "congestion", "cipher", "quicTimeoutMs", "udpMode"}) {
        EXPECT_FALSE(defaults.contains(absent)) << absent;
    }
    EXPECT_EQ(defaults.at("advanced"), json::Value::object());
    EXPECT_EQ(defaults.at("linkMode"), "auto");
    EXPECT_EQ(defaults.at("shellAccess"), "off");
    EXPECT_EQ(json::read<PeerSettings>(defaults), PeerSettings("home"));

    auto withoutPorts = defaults;
    withoutPorts.erase("portsAccess");
    EXPECT_THROW(json::read<PeerSettings>(withoutPorts), json::DecodeError);
    auto unknownLevel = defaults;
    // Unlike the TOML decoder, which turns an unknown level into off, JSON reading refuses it. The
    // same holds for the negative MTU below, which TOML would replace by 1400.
    unknownLevel["portsAccess"] = "everyone";
    EXPECT_THROW(json::read<PeerSettings>(unknownLevel), json::DecodeError);
    auto negativeMTU = defaults;
    negativeMTU["mtu"] = -1;
    EXPECT_THROW(json::read<PeerSettings>(negativeMTU), json::DecodeError);
    auto withoutAdvanced = defaults;
    withoutAdvanced.erase("advanced");
    EXPECT_THROW(json::read<PeerSettings>(withoutAdvanced), json::DecodeError);
    auto newerCipher = defaults;
    // Cipher is optional, so an unknown name reads as no choice and the rest of the record stays
    // usable.
    newerCipher["cipher"] = "future-cipher";
    EXPECT_EQ(json::read<PeerSettings>(newerCipher).cipher, std::nullopt);
}

TEST(PeerSettings, NormalizesAddresses) {
    PeerSettings s("work");
    s.rendezvousEndpoints = {" QUIC://r.example:6800 ", "  ", "r2:6900"};
    s.rendezvousDialURL = " \n";
    s.relayEndpoints = {"rstun://relay:6900", "", "\t", "relay2:6800"};
    s.normalizeAddresses();
    // A blank rendezvous entry stays as an empty string and keeps its place, while blank relay
    // entries are removed. The default ports differ too: 6900 stays on a rendezvous address, and
    // 6800 stays on a relay.
    EXPECT_EQ(s.rendezvousEndpoints, (Strings{"zendrova://r.example", "", "zendrova://r2:6900"}));
    // White space shrinks to an empty string but the field remains present; an absent dial URL
    // stays absent, as checked below.
    EXPECT_EQ(s.rendezvousDialURL, "");
    EXPECT_EQ(s.relayEndpoints, (Strings{"zendrova://relay", "zendrova://relay2:6800"}));

    PeerSettings noDial("x");
    noDial.normalizeAddresses();
    EXPECT_EQ(noDial.rendezvousDialURL, std::nullopt);
}

TEST(PeerSettings, HelperAndShellUser) {
    PeerSettings s("work");
    EXPECT_FALSE(s.needsHelper());
    s.enableTUN = true;
    EXPECT_TRUE(s.needsHelper());
    // With no shell user set, the name passed in is used; a configured one takes precedence over
    // it.
    EXPECT_EQ(s.effectiveShellUser("ada"), "ada");
    s.shellUser = "ops";
    EXPECT_EQ(s.effectiveShellUser("ada"), "ops");
    // Both ends of the range, 576 and 9000, are allowed. Decoding does not enforce it, so a caller
    // that cares has to ask.
    EXPECT_TRUE(PeerSettings::mtuRange.contains(576));
    EXPECT_TRUE(PeerSettings::mtuRange.contains(9000));
    EXPECT_FALSE(PeerSettings::mtuRange.contains(9001));
}

TEST(AccessValidation, ReportsTheFirstProblem) {
    struct Case {
        AccessLevel read;
        AccessLevel write;
        std::string exportRoot;
        std::optional<std::string> expected;
    };
    // An export root of nothing but spaces counts as missing, which matters only when files_access
    // is not off. Write access may equal read access but not exceed it, so owner against off is
    // reported and admin against admin passes. The messages use the TOML key names and are
    // compared word for word.
    const std::vector<Case> cases = {
        {AccessLevel::admin, AccessLevel::member, "   ", R"(files_access = "admin" needs export_root (--export-root))"},
        {AccessLevel::off, AccessLevel::owner, "",
         R"(files_write_access ("owner") may not be wider than files_access ("off"))"},
        {AccessLevel::member, AccessLevel::off, "/srv", std::nullopt},
        {AccessLevel::admin, AccessLevel::admin, "/srv", std::nullopt},
        {AccessLevel::off, AccessLevel::off, "", std::nullopt},
    };
    for (const auto& c : cases) {
        PeerSettings s("work");
        s.filesAccess = c.read;
        s.filesWriteAccess = c.write;
        s.exportRoot = c.exportRoot;
        EXPECT_EQ(AccessValidation::problem(s), c.expected);
    }
}

TEST(PeerShellCommand, QuotesEveryWord) {
    // Nothing can be escaped inside single quotes, so a quote in the word closes the string, adds
    // an escaped quote and opens it again. An empty word still needs its pair of quotes, or the
    // shell would drop the argument.
    EXPECT_EQ(PeerShellCommand::quote("it's"), R"('it'\''s')");
    EXPECT_EQ(PeerShellCommand::quote(""), "''");
    // Quoting happens twice. The words of the inner command are quoted and joined, then that whole
    // line is quoted once more as the single argument after -lc. Each quote of the inner line thus
    // becomes '\'' in the outer one, and the apostrophe in o'neil, already four characters inside,
    // grows again. The outer shell removes one layer and the login shell the other.
    EXPECT_EQ(PeerShellCommand::command("/bin/zsh", "/opt/z cli", "/home/o'neil", "work", "peer-1", "-lc"),
              R"(exec '/bin/zsh' '-lc' 'exec '\''/usr/bin/env'\'' '\''HOME=/home/o'\''\'\'''\''neil'\'' )"
              R"('\''/opt/z cli'\'' '\''mesh'\'' '\''shell'\'' '\''--instance'\'' '\''work'\'' '\''peer-1'\''')");
}

}  // namespace
}  // namespace zendrova
