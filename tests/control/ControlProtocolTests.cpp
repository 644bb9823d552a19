/*
 * Checks the control protocol as text in both directions: requests turned into one JSON line, and
 * reply lines turned into typed values or errors. The reply tests are tables of cases that
 * runCases passes through R::decode, checking either the decoded value or the failure that was
 * raised. Status cases start from one complete set of keys and add, replace or erase parts of it,
 * so a failing case points at the part that was changed.
 */
#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlRequest.hpp"
#include "zendrova/control/ControlResponse.hpp"
#include "support/ExpectError.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zendrova {
namespace {

using R = ControlResponse;
using Q = ControlRequest;

TEST(ControlError, Summaries) {
    // The daemon's code is left out of the summary: 7 does not appear next to "no such peer".
    // 4294967295 is the largest 32-bit unsigned value and must not be printed as a negative
    // number.
    const std::pair<ControlError, const char*> cases[] = {
        {ControlError::protocolMismatch(4), "protocol mismatch (daemon v4)"},
        {ControlError::protocolMismatch(4294967295u), "protocol mismatch (daemon v4294967295)"},
        {ControlError::transport("read: Broken pipe"), "read: Broken pipe"},
        {ControlError::daemon("no such peer", 7), "no such peer"},
        {ControlError::notResponding(), "daemon not responding"},
        {ControlError::connectionClosed(), "connection closed"},
        {ControlError::malformedResponse(), "malformed response"},
        {ControlError::malformedResponse(R"(key "peers" is missing)"), R"(malformed response: key "peers" is missing)"},
        {ControlError::timedOut(), "timed out"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(error.summary(), text);
        // what() gives a C string, so EXPECT_STREQ is needed to compare the characters; EXPECT_EQ
        // on two char pointers would compare addresses.
        EXPECT_STREQ(error.what(), text);
    }
    EXPECT_EQ(ControlError::daemon("x", 1), ControlError::daemon("x", 1));
    // Both errors have the same summary, so this holds only if equality also looks at the code,
    // and treats an absent code as different from 1.
    EXPECT_NE(ControlError::daemon("x", 1), ControlError::daemon("x", std::nullopt));
    EXPECT_NE(ControlError::protocolMismatch(3), ControlError::protocolMismatch(4));
    EXPECT_NE(ControlError::timedOut(), ControlError::connectionClosed());
}

TEST(ControlRequest, WireLines) {
    // The expected text is exact, so it fixes the layout as well as the content. Object keys come
    // out in alphabetical order, with "method" sorted among them, and the access map is sorted
    // too: shell, desktop, files_write goes out as desktop, files_write, shell. Arrays keep the
    // caller's order, as "b","a" shows. Slashes are written as \/, a newline becomes \n, and the
    // two UTF-8 bytes C3 A9 pass through unescaped. UINT64_MAX must keep all its digits, which a
    // detour through a double would lose.
    const std::pair<Q, const char*> cases[] = {
        {Q::Hello{}, R"({"method":"hello"})"},
        {Q::ListPeers{}, R"({"method":"list_peers"})"},
        {Q::Status{}, R"({"method":"status"})"},
        {Q::Access{}, R"({"method":"access"})"},
        {Q::Shutdown{}, R"({"method":"shutdown"})"},
        {Q::Members{}, R"({"method":"members"})"},
        {Q::Invite{600, true}, R"({"method":"invite","require_approval":true,"ttl_secs":600})"},
        {Q::Invite{UINT64_MAX, false},
         R"({"method":"invite","require_approval":false,"ttl_secs":18446744073709551615})"},
        {Q::SetAccess{{{"shell", AccessLevel::admin}, {"desktop", AccessLevel::off}, {"files_write", AccessLevel::member}}},
         R"({"access":{"desktop":"off","files_write":"member","shell":"admin"},"method":"set_access"})"},
        {Q::SetAccess{}, R"({"access":{},"method":"set_access"})"},
        {Q::InviteDecision{false}, R"({"approve":false,"method":"invite_decision"})"},
        {Q::ForgetPeer{"p1"}, R"({"method":"forget_peer","peer_id":"p1"})"},
        {Q::Desktop{"p1", "k"}, R"({"method":"desktop","pairing":"k","peer_id":"p1"})"},
        {Q::DesktopAudio{"k"}, R"({"method":"desktop_audio","pairing":"k"})"},
        {Q::DesktopClipboard{"k"}, R"({"method":"desktop_clipboard","pairing":"k"})"},
        {Q::MemberAdd{"PUB", "Anna \"A\""}, R"({"method":"member_add","name":"Anna \"A\"","pubkey":"PUB"})"},
        {Q::MemberRemovePreview{"p"}, R"({"method":"member_remove_preview","peer_id":"p"})"},
        {Q::MemberRemove{}, R"({"method":"member_remove","peer_ids":[]})"},
        {Q::MemberRemove{{"b", "a"}}, R"({"method":"member_remove","peer_ids":["b","a"]})"},
        {Q::MemberRoleChange{"p", true}, R"({"admin":true,"method":"member_role","peer_id":"p"})"},
        {Q::RendezvousCheck{{"https://rv.example/x", "pw"}},
         R"({"method":"rendezvous_check","password":"pw","url":"https:\/\/rv.example\/x"})"},
        {Q::RendezvousMigrate{{"u", "p"}}, R"({"method":"rendezvous_migrate","password":"p","url":"u"})"},
        {Q::RendezvousSet{{"zen://a/b", "\xC3\xA9\n"}},
         "{\"method\":\"rendezvous_set\",\"password\":\"\xC3\xA9\\n\",\"url\":\"zen:\\/\\/a\\/b\"}"},
    };
    for (const auto& [request, line] : cases) {
        EXPECT_EQ(request.wireLine(), line);
    }
    // {"method":"hello"} is 18 characters, so the returned line carries no line ending; whoever
    // sends it has to add one if the stream needs it.
    EXPECT_EQ(Q(Q::Hello{}).wireLine().size(), 18u);
}

// One reply line and what it must decode to, or the failure it must raise.
enum class Failure { none, malformed, parse, decode };

// Rows fill these fields by position, so the order matters: a failing row that gives a detail must
// first put {} in the place of check.
struct DecodeCase {
    // Only the pointer is kept, so the text must outlive the case. String literals do, including
    // the keys that the Status test loops over.
    const char* name;
    std::string line;
    Failure failure = Failure::none;
    // Run only when the line decodes. If it is left empty, a Failure::none case merely requires
    // that decode does not throw.
    std::function<void(const R&)> check = {};
    // What the failure says after "malformed response: ", or, for the JSON reader's errors when
    // given, its whole text.
    std::string detail = {};
};

// Holds the thirteen keys a status reply cannot do without, with neither braces nor "kind", so
// that cases can add to them. "web_services" has to stay last: one Status case cuts the text just
// before that key and appends an array of its own.
const std::string statusKeys =
    R"("peer_id":"P","display_name":"Mac","rendezvous":"rv.example:443","rendezvous_endpoints":["a","b"],)"
    R"("connected":true,"uptime_ms":5000,"link_mode":"auto","privileged":false,"tun":true,"shell":true,)"
    R"("files":false,"nfs":false,"web_services":[{"port":80}])";

// A non-empty extra must begin with a comma, because it is placed straight after the last key. It
// may repeat a key: the fractional uptime case yields "uptime_ms":5000 followed by
// "uptime_ms":1.5, and expects the second value to be the one that is judged.
std::string statusLine(const std::string& extra = "") {
    return R"({"kind":"status",)" + statusKeys + extra + "}";
}

// Runs every row in order. A failed expectation is recorded and the loop goes on, but an exception
// that no branch catches leaves this function and ends the whole test, so later rows do not run.
void runCases(const std::vector<DecodeCase>& cases) {
    for (const auto& c : cases) {
        // Adds the case name to each failure reported inside this pass of the loop; without it, a
        // failure in a shared branch would not show which row caused it.
        SCOPED_TRACE(c.name);
        // The three failures are different exception types. malformed is a ControlError, used for
        // a line that is not UTF-8 or lacks something its kind needs. parse is json::ParseError,
        // for text that is not exactly one JSON value. decode is json::DecodeError, for valid JSON
        // with a wrong type, a number out of range or an incomplete row.
        switch (c.failure) {
            case Failure::none: {
                const auto response = R::decode(c.line);
                if (c.check) {
                    // A failed ASSERT in a check returns from that lambda only, so the remaining
                    // cases still run.
                    c.check(response);
                }
                break;
            }
            case Failure::malformed:
                // The expected error is built from the detail, so a row must give the exact words
                // that follow the prefix.
                test::expectError([&] { R::decode(c.line); }, ControlError::malformedResponse(c.detail));
                break;
            case Failure::parse:
                EXPECT_THROW(R::decode(c.line), json::ParseError) << c.line;
                break;
            case Failure::decode:
                // EXPECT_THROW cannot look at the message, so the exception is caught by hand. An
                // exception of another type is not caught here and ends the test as a failure.
                try {
                    R::decode(c.line);
                    // Reached only when decode returns normally; without this line a reply that
                    // was wrongly accepted would pass the case.
                    ADD_FAILURE() << "decoded: " << c.line;
                } catch (const json::DecodeError& error) {
                    // An empty detail means that the exception type alone matters and its wording
                    // is left open.
                    if (!c.detail.empty()) {
                        EXPECT_EQ(error.what(), c.detail);
                    }
                }
                break;
        }
    }
}

// Gives a check direct access to the decoded alternative. The reference points into the response,
// so it must not outlive it; runCases keeps the response alive while the check runs.
template <typename C>
const C& as(const R& response) {
    // This expectation does not stop the check. If the kind is wrong, std::get on the next line
    // throws, and the failure recorded here explains why.
    EXPECT_TRUE(response.is<C>());
    return std::get<C>(response.value);
}

TEST(ControlResponse, EnvelopeAndSimpleKinds) {
    // A missing or null protocol_version reads as 0, but a negative, textual or too large one
    // (4294967296 is one past the 32-bit limit) is an error. Known keys are type-checked whatever
    // the kind, so "tun":"yes" spoils even an ok reply, while unknown keys are skipped. An unknown
    // kind is not an error: its text is kept in Unrecognized. "code" is the lenient key: an error
    // reply keeps only a number that fits, so 2147483648 reads as absent, and a desktop refusal
    // keeps only text.
    runCases({
        {"hello with version", R"({"kind":"hello","protocol_version":5})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, R{R::Hello{5}}); }},
        {"hello without version", R"({"kind":"hello"})", Failure::none, [](const R& r) { EXPECT_EQ(r, R{R::Hello{0}}); }},
        {"hello version null", R"({"kind":"hello","protocol_version":null})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, R{R::Hello{0}}); }},
        {"hello version out of range", R"({"kind":"hello","protocol_version":4294967296})", Failure::decode},
        {"hello version negative", R"({"kind":"hello","protocol_version":-5})", Failure::decode},
        {"hello version text", R"({"kind":"hello","protocol_version":"5"})", Failure::decode, {},
         R"(key "protocol_version": expected an integer)"},
        {"no kind", R"({"protocol_version":5})", Failure::decode, {}, R"(key "kind" is missing)"},
        {"kind not text", R"({"kind":5})", Failure::decode},
        {"not an object", R"(["hello"])", Failure::decode},
        {"not JSON", R"({"kind":"hello")", Failure::parse},
        {"empty line", "", Failure::parse},
        {"two values", R"({"kind":"ok"} {"kind":"ok"})", Failure::parse},
        {"not UTF-8", "{\"kind\":\"ok\",\"message\":\"\xFF\"}", Failure::malformed, {}, "the line is not UTF-8"},
        {"unknown kind", R"({"kind":"teleport","x":1})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, R{R::Unrecognized{"teleport"}}); }},
        {"kind is case-sensitive", R"({"kind":"OK"})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, R{R::Unrecognized{"OK"}}); }},
        {"unused key of wrong type fails every kind", R"({"kind":"ok","tun":"yes"})", Failure::decode, {},
         R"(key "tun": expected a boolean)"},
        {"unused array of bad rows fails", R"({"kind":"ok","members":[{"name":"x"}]})", Failure::decode},
        {"unknown keys ignored", R"({"kind":"ok","message":"fine","future":{"a":[1]}})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, R{R::Ok{"fine"}}); }},
        {"ok without message", R"({"kind":"ok"})", Failure::none, [](const R& r) { EXPECT_EQ(r, R{R::Ok{""}}); }},
        {"info", R"({"kind":"info","message":"m","relay":"r:1"})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Info{"m", "r:1"}})); }},
        {"info bare", R"({"kind":"info"})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Info{"", std::nullopt}})); }},
        {"invite ready", R"({"kind":"invite_ready","uri":"zendrova://x","expires_secs":600})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::InviteReady{"zendrova://x", 600}})); }},
        {"invite ready bare", R"({"kind":"invite_ready"})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::InviteReady{"", 0}})); }},
        {"error with numeric code", R"({"kind":"error","message":"no","code":-3})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Error{"no", -3}})); }},
        {"error with text code", R"({"kind":"error","message":"no","code":"busy"})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Error{"no", std::nullopt}})); }},
        {"error with code out of range", R"({"kind":"error","code":2147483648})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Error{"", std::nullopt}})); }},
        {"error with code object", R"({"kind":"error","code":{"n":1}})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Error{"", std::nullopt}})); }},
        {"desktop refused", R"({"kind":"desktop_refused","code":"pairing"})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::DesktopRefused{"pairing", ""}})); }},
        {"desktop refused numeric code", R"({"kind":"desktop_refused","code":3,"message":"m"})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::DesktopRefused{std::nullopt, "m"}})); }},
        {"rendezvous check", R"({"kind":"rendezvous_check","reachable":true,"warnings":["w"]})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::RendezvousCheck{{true, false, false, {"w"}}}})); }},
        {"rendezvous check all", R"({"kind":"rendezvous_check","reachable":false,"login":true,"uploaded":true})",
         Failure::none, [](const R& r) { EXPECT_EQ(r, (R{R::RendezvousCheck{{false, true, true, {}}}})); }},
        {"rendezvous check without reachable", R"({"kind":"rendezvous_check","login":true})", Failure::malformed, {},
         R"(key "reachable" is missing)"},
        {"remove preview", R"({"kind":"member_remove_preview","rows":[{"peer_id":"a","reason":"owner"}]})",
         Failure::none,
         [](const R& r) {
             // Only the two keys in the line are set; comparing the whole row then also proves
             // that the absent keys took their defaults.
             PreviewRow row;
             row.peerID = "a";
             row.reason = "owner";
             EXPECT_EQ(r, (R{R::RemovePreview{{row}}}));
         }},
        {"remove preview without rows", R"({"kind":"member_remove_preview"})", Failure::malformed, {},
         R"(key "rows" is missing)"},
        {"remove preview row without id", R"({"kind":"member_remove_preview","rows":[{}]})", Failure::decode, {},
         R"(key "rows": element 0: key "peer_id" is missing)"},
    });
}

TEST(ControlResponse, DeepAndLargeLinesEndInAValueOrAnError) {
    // A whole 256 KiB line of nesting must neither exhaust the stack nor be mistaken for a reply.
    const std::string deep = std::string(131'000, '[') + std::string(131'000, ']');
    // The brackets balance, so this is valid JSON and must fail only because its outermost value
    // is an array rather than an object. At 262,000 bytes it stays just under 256 KiB, which is
    // 262,144.
    EXPECT_THROW(R::decode(deep), json::DecodeError);
    // The same nesting under a key that nothing reads: it still has to be walked to find the end
    // of the object, but must not affect the result. The wrapping adds 23 bytes, so the line still
    // fits in 256 KiB.
    const std::string deepUnused = R"({"kind":"ok","future":)" + deep + "}";
    EXPECT_EQ(R::decode(deepUnused), (R{R::Ok{""}}));
    const std::string longMessage(250'000, 'm');
    // The message has to come back whole, not shortened.
    EXPECT_EQ(R::decode(R"({"kind":"ok","message":")" + longMessage + "\"}"), (R{R::Ok{longMessage}}));
}

TEST(ControlResponse, PeerListAndAccess) {
    // A missing "peers" and a null one count as the same fault and are malformed, while a value of
    // the wrong type is a decode error; an empty array is a valid list. Errors inside a row name
    // its position counted from 0, so the second peer is element 1. In the access map a level with
    // unknown text, such as "friends", is dropped without an error, but a level that is not text
    // makes the line fail.
    runCases({
        {"peer list", R"({"kind":"peer_list","rendezvous_live":true,"peers":[{"peer_id":"b"},{"peer_id":"a","online":true}]})",
         Failure::none,
         [](const R& r) {
             const auto& list = as<R::PeerList>(r);
             // ASSERT rather than EXPECT, because the lines below index the list and must not run
             // if it is shorter.
             ASSERT_EQ(list.peers.size(), 2u);
             // Peers keep the order of the line and are not sorted by id: "b" was sent first.
             EXPECT_EQ(list.peers[0].peerID, "b");
             EXPECT_TRUE(list.peers[1].online);
             EXPECT_TRUE(list.rendezvousLive);
         }},
        {"peer list empty", R"({"kind":"peer_list","peers":[]})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::PeerList{{}, false}})); }},
        {"peer list without peers", R"({"kind":"peer_list"})", Failure::malformed, {}, R"(key "peers" is missing)"},
        {"peer list peers null", R"({"kind":"peer_list","peers":null})", Failure::malformed, {},
         R"(key "peers" is missing)"},
        {"peer list peers not array", R"({"kind":"peer_list","peers":{}})", Failure::decode, {},
         R"(key "peers": expected an array)"},
        {"peer list peer without id", R"({"kind":"peer_list","peers":[{"peer_id":"a"},{"online":true}]})",
         Failure::decode, {}, R"(key "peers": element 1: key "peer_id" is missing)"},
        {"access keeps levels only", R"({"kind":"access","access":{"shell":"admin","ports":"friends"}})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Access{{{{"shell", AccessLevel::admin}}, false}}})); }},
        {"access restart", R"({"kind":"access","access":{},"restart_required":true})", Failure::none,
         [](const R& r) { EXPECT_EQ(r, (R{R::Access{{{}, true}}})); }},
        {"access missing", R"({"kind":"access"})", Failure::malformed, {}, R"(key "access" is missing)"},
        {"access value not text", R"({"kind":"access","access":{"shell":1}})", Failure::decode, {},
         R"(key "access": key "shell": expected a string)"},
    });
}

TEST(ControlResponse, Status) {
    // Not const, because the loop below appends to it. Several rows concern "removed", which is an
    // object in a status reply and an array of rows in a members reply. A well-formed array here
    // leaves the removal absent, but a row without peer_id, or a plain string, fits neither shape
    // and fails.
    std::vector<DecodeCase> cases = {
        {"minimal status", statusLine(), Failure::none,
         [](const R& r) {
             const auto& s = as<R::Status>(r).status;
             EXPECT_EQ(s.peerID, "P");
             // The extra parentheses keep the comma inside the braces from being taken as a
             // separator between macro arguments.
             EXPECT_EQ(s.rendezvousEndpoints, (std::vector<std::string>{"a", "b"}));
             EXPECT_EQ(s.uptimeMs, 5000u);
             EXPECT_TRUE(s.tun);
             EXPECT_FALSE(s.desktop);
             // The minimal line has no "desktop_virtual_display" key, and absence has to read as
             // off, not as an unknown state.
             EXPECT_EQ(s.desktopVirtualDisplay, DesktopVirtualDisplayStatus(DesktopVirtualDisplayStatus::Case::off));
             EXPECT_EQ(s.desktopVirtualDisplay.label(), "Off");
             ASSERT_EQ(s.webServices.size(), 1u);
             EXPECT_EQ(s.webServices[0].port, 80);
             // These are optional values, so the expectation tests whether they are present, not
             // what they contain.
             EXPECT_FALSE(s.meshID);
             EXPECT_FALSE(s.removed);
             EXPECT_TRUE(s.access.empty());
             EXPECT_TRUE(s.portAccess.empty());
             EXPECT_FALSE(s.allPortsAccess);
         }},
        {"full status",
         statusLine(R"(,"overlay_ip":"100.64.0.1","desktop":true,"desktop_control":true,"desktop_hosting":true,)"
                    R"("desktop_screen_recording":true,"desktop_accessibility":true,"desktop_virtual_display":"waiting",)"
                    R"("registration_refusal":"full","desktop_viewer":true,"mesh_id":"M","role":"admin","members_fp":"fp",)"
                    R"("removed":{"by":"o","at_ms":9},"rendezvous_move":{"entry":"e","state":"s"},)"
                    R"("access":{"shell":"member","files":"maybe"},"port_access":[{"port":22,"level":"owner"},{"port":80,"level":"x"}],)"
                    R"("all_ports_access":"admin")"),
         Failure::none,
         [](const R& r) {
             const auto& s = as<R::Status>(r).status;
             EXPECT_EQ(s.overlayIP, "100.64.0.1");
             EXPECT_TRUE(s.desktop && s.desktopControl && s.desktopHosting && s.desktopScreenRecording &&
                         s.desktopAccessibility && s.desktopViewer);
             EXPECT_EQ(s.desktopVirtualDisplay.label(), "Waiting");
             EXPECT_EQ(s.registrationRefusal, "full");
             EXPECT_EQ(s.meshID, "M");
             EXPECT_EQ(s.role, MemberRole(MemberRole::Case::admin));
             EXPECT_EQ(s.membersFP, "fp");
             EXPECT_EQ(s.removed, (MemberRemoval{"o", 9}));
             // The move in the line has only an entry and a state: absent endpoints become an
             // empty list, and an absent detail stays without a value.
             EXPECT_EQ(s.rendezvousMove, (RendezvousMove{"e", {}, "s", std::nullopt}));
             // "files":"maybe" names no known level, so its entry disappears from the map.
             EXPECT_EQ(s.access, (std::map<std::string, AccessLevel>{{"shell", AccessLevel::member}}));
             // Unlike the access map, the port list keeps a row whose level is unknown: port 80
             // with "x" stays, without a level.
             EXPECT_EQ(s.portAccess, (std::vector<PortAccess>{{22, AccessLevel::owner}, {80, std::nullopt}}));
             EXPECT_EQ(s.allPortsAccess, AccessLevel::admin);
         }},
        {"empty mesh id is absent", statusLine(R"(,"mesh_id":"")"), Failure::none,
         [](const R& r) { EXPECT_FALSE(as<R::Status>(r).status.meshID); }},
        {"unknown virtual display", statusLine(R"(,"desktop_virtual_display":"hologram")"), Failure::none,
         [](const R& r) {
             const auto& s = as<R::Status>(r).status;
             // An unknown state keeps its original text although its label is only "Unknown".
             EXPECT_EQ(s.desktopVirtualDisplay, DesktopVirtualDisplayStatus::other("hologram"));
             EXPECT_EQ(s.desktopVirtualDisplay.label(), "Unknown");
         }},
        {"all ports access no level", statusLine(R"(,"all_ports_access":"all")"), Failure::none,
         [](const R& r) { EXPECT_FALSE(as<R::Status>(r).status.allPortsAccess); }},
        {"removed as array leaves removal absent", statusLine(R"(,"removed":[{"peer_id":"x"}])"), Failure::none,
         [](const R& r) { EXPECT_FALSE(as<R::Status>(r).status.removed); }},
        {"removed neither rows nor object", statusLine(R"(,"removed":[{"by":"x"}])"), Failure::decode},
        {"removed of wrong type", statusLine(R"(,"removed":"yes")"), Failure::decode},
        {"uptime fractional", statusLine(R"(,"uptime_ms":1.5)"), Failure::decode, {},
         R"(key "uptime_ms": fractional number for an integer field)"},
        {"web service without port", R"({"kind":"status",)" + statusKeys.substr(0, statusKeys.find("\"web_services\"")) +
                                          R"("web_services":[{"name":"x"}]})",
         Failure::decode, {}, R"(key "web_services": element 0: key "port" is missing)"},
    };
    // Makes one case for each key in statusKeys. A key that becomes required, or stops being so,
    // has to change in both places.
    for (const char* key : {"peer_id", "display_name", "rendezvous", "rendezvous_endpoints", "connected", "uptime_ms",
                            "link_mode", "privileged", "tun", "shell", "files", "nfs", "web_services"}) {
        // Parsed afresh on each pass, so exactly one key is missing from each line.
        auto document = json::parse(statusLine());
        document.erase(key);
        // The {} leaves check empty, which puts the expected message in the detail field.
        cases.push_back({key, document.dump(), Failure::malformed, {}, "key \"" + std::string(key) + "\" is missing"});
    }
    runCases(cases);
}

TEST(ControlResponse, Members) {
    // The shortest row that is accepted: "granted_by" and "adders" must be there, even if empty.
    const std::string row = R"({"peer_id":"a","granted_by":["o"],"adders":[]})";
    // A missing "mesh_id" or "members" makes the reply malformed, whereas a key missing inside a
    // row is a decode error. "removed" sent as an object, the shape a status reply uses, is
    // accepted and gives no removed rows.
    runCases({
        {"members minimal", R"({"kind":"members","mesh_id":"M","members":[)" + row + "]}", Failure::none,
         [](const R& r) {
             const auto& m = as<R::Members>(r).members;
             EXPECT_EQ(m.meshID, "M");
             // An absent "own_role" reads as member, the role with the least standing.
             EXPECT_EQ(m.ownRole, MemberRole(MemberRole::Case::member));
             ASSERT_EQ(m.members.size(), 1u);
             EXPECT_EQ(m.members[0].grantedBy, std::vector<std::string>{"o"});
             EXPECT_TRUE(m.removed.empty());
             EXPECT_EQ(m.limitBytes, 0u);
         }},
        {"members full",
         R"({"kind":"members","mesh_id":"M","mesh_name":"Home","own_role":"owner","owner":"o","members":[],)"
         R"("removed":[{"peer_id":"gone","by":"o","at_ms":3}],"members_fp":"f","synced_with_rendezvous":true,)"
         R"("entries":2,"bytes":300,"limit_bytes":4096})",
         Failure::none,
         [](const R& r) {
             // Filled by position, so the values must follow the field order of MembersInfo. The
             // removed row has no name in the line, hence the empty string between "gone" and "o".
             MembersInfo expected{"M", "Home", MemberRole::Case::owner, "o", {}, {{"gone", "", "o", 3}}, "f", true, 2, 300, 4096};
             EXPECT_EQ(as<R::Members>(r).members, expected);
         }},
        {"members removed as object", R"({"kind":"members","mesh_id":"M","members":[],"removed":{"by":"o"}})",
         Failure::none, [](const R& r) { EXPECT_TRUE(as<R::Members>(r).members.removed.empty()); }},
        {"members without mesh id", R"({"kind":"members","members":[]})", Failure::malformed, {},
         R"(key "mesh_id" is missing)"},
        {"members without members", R"({"kind":"members","mesh_id":"M"})", Failure::malformed, {},
         R"(key "members" is missing)"},
        {"member row without granted_by", R"({"kind":"members","mesh_id":"M","members":[{"peer_id":"a","adders":[]}]})",
         Failure::decode},
    });
}

TEST(ControlResponse, InviteProgress) {
    using P = InviteProgress;
    // One message covers three faults: an unknown step, an ended step without a reason, and one
    // with an unknown reason. A line with no step at all gets a message of its own.
    const std::string unknownStep = R"(key "step" names no step this client knows, or its "reason" is missing or unknown)";
    // Wraps a single step in the layers of a full reply, so the cases below can compare whole
    // responses.
    auto invite = [](P::Case progress) { return R{R::Invite{P{std::move(progress)}}}; };
    // The checks capture invite by reference, which holds because runCases finishes before this
    // test returns. Absent values in a known step are filled in: text becomes empty, "approved"
    // and "ok" become false, and the role becomes member. Only the reason of an ended step has no
    // default.
    runCases({
        {"scanned", R"({"kind":"invite","step":"scanned"})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::Scanned{})); }},
        {"approval requested", R"({"kind":"invite","step":"approval_requested","peer_id":"p","display_name":"n"})",
         Failure::none, [&](const R& r) { EXPECT_EQ(r, invite(P::ApprovalRequested{"p", "n"})); }},
        {"approval requested bare", R"({"kind":"invite","step":"approval_requested"})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::ApprovalRequested{"", ""})); }},
        {"decided", R"({"kind":"invite","step":"decided","approved":true})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::Decided{true})); }},
        {"decided bare", R"({"kind":"invite","step":"decided"})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::Decided{false})); }},
        {"joined", R"({"kind":"invite","step":"joined","peer_id":"p"})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::Joined{"p", ""})); }},
        {"role bare", R"({"kind":"invite","step":"role"})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::Role{"", MemberRole::Case::member, false, ""})); }},
        {"role full", R"({"kind":"invite","step":"role","peer_id":"p","role":"admin","ok":true,"message":"m"})",
         Failure::none, [&](const R& r) { EXPECT_EQ(r, invite(P::Role{"p", MemberRole::Case::admin, true, "m"})); }},
        {"ended expired", R"({"kind":"invite","step":"ended","reason":"expired"})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::Ended{InviteEnd::expired})); }},
        {"ended revoked", R"({"kind":"invite","step":"ended","reason":"revoked"})", Failure::none,
         [&](const R& r) { EXPECT_EQ(r, invite(P::Ended{InviteEnd::revoked})); }},
        {"ended other reason", R"({"kind":"invite","step":"ended","reason":"bored"})", Failure::malformed, {}, unknownStep},
        {"ended without reason", R"({"kind":"invite","step":"ended"})", Failure::malformed, {}, unknownStep},
        {"unknown step", R"({"kind":"invite","step":"teleported"})", Failure::malformed, {}, unknownStep},
        {"no step", R"({"kind":"invite"})", Failure::malformed, {}, R"(key "step" is missing)"},
        {"step not text", R"({"kind":"invite","step":1})", Failure::decode},
    });
}

}  // namespace
}  // namespace zendrova
