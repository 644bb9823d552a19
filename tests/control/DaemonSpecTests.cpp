/*
 * Pins down the text and timing rules around running the daemon, mostly as tables of inputs and
 * expected results. The first tests cover what goes out to the command line, the next ones what is
 * read back from its output: the busy message, the TUN parameters and the reason an enrolment
 * failed. The crash recovery tests feed one object a series of crash times, so each expected delay
 * depends on the crashes before it. The last test checks which spellings of an endpoint count as
 * the default rendezvous.
 */
#include "zendrova/control/ControlJson.hpp"
#include "zendrova/control/DaemonCrashRecovery.hpp"
#include "zendrova/control/DaemonSpec.hpp"
#include "zendrova/control/DefaultRendezvous.hpp"
#include "zendrova/control/EnrollOutcome.hpp"
#include "zendrova/control/TunParams.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {
namespace {

using Arguments = std::vector<std::string>;

TEST(DaemonSpec, BuildsEveryArgumentList) {
    // Whole vectors are compared, so the order of the arguments matters too. Empty values are not
    // treated alike: a plain create keeps an empty --mesh-name= but drops the other empty options,
    // a replacing create drops an empty name, and a plain join passes an empty name as an argument
    // of its own.
    const struct {
        const char* name;
        Arguments actual;
        Arguments expected;
    } cases[] = {
        {"start", DaemonSpec::startArguments("work", false), {"mesh", "start", "--instance=work"}},
        {"start with TUN", DaemonSpec::startArguments("work", true),
         {"mesh", "start", "--instance=work", "--tun-fd=0"}},
        {"tun-params", DaemonSpec::tunParamsArguments("work"), {"mesh", "tun-params", "--instance=work"}},
        {"create, bare", DaemonSpec::meshCreateArguments("work", "", "", "", ""),
         {"mesh", "create", "--instance=work", "--mesh-name="}},
        {"create, full", DaemonSpec::meshCreateArguments("work", "Home", "Box", "zendrova://r.example", "pw"),
         {"mesh", "create", "--instance=work", "--mesh-name=Home", "--name=Box",
          "--rendezvous=zendrova://r.example", "--rendezvous-password=pw"}},
        {"create, password only", DaemonSpec::meshCreateArguments("work", "Home", "", "", "pw"),
         {"mesh", "create", "--instance=work", "--mesh-name=Home", "--rendezvous-password=pw"}},
        {"replace, no name", DaemonSpec::meshCreateReplaceArguments("work", std::nullopt, false),
         {"mesh", "create", "--instance=work", "--replace"}},
        {"replace, empty name", DaemonSpec::meshCreateReplaceArguments("work", "", false),
         {"mesh", "create", "--instance=work", "--replace"}},
        {"replace, full", DaemonSpec::meshCreateReplaceArguments("work", "Home", true),
         {"mesh", "create", "--instance=work", "--replace", "--mesh-name=Home", "--new-overlay"}},
        {"join", DaemonSpec::meshJoinArguments("work", "My Box", "zendrova://invite?x=1"),
         {"mesh", "join", "--instance=work", "--name", "My Box", "--invite-url", "zendrova://invite?x=1"}},
        {"join with an empty name", DaemonSpec::meshJoinArguments("work", "", "l"),
         {"mesh", "join", "--instance=work", "--name", "", "--invite-url", "l"}},
        {"join, replace", DaemonSpec::meshJoinReplaceArguments("work", "zendrova://i"),
         {"mesh", "join", "--instance=work", "--replace", "--invite-url=zendrova://i"}},
        {"leave", DaemonSpec::meshLeaveArguments("work"), {"mesh", "leave", "--instance=work", "-y"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(DaemonSpec, NeedsHelperExactlyForTun) {
    PeerSettings settings;
    settings.enableTUN = false;
    EXPECT_FALSE(DaemonSpec::needsHelper(settings));
    settings.enableTUN = true;
    EXPECT_TRUE(DaemonSpec::needsHelper(settings));
}

TEST(DaemonSpec, RecognisesBusyInstanceByExactText) {
    // The message may stand anywhere in the output, but its case must agree, and the closing quote
    // is part of the match: without it, 'work' would also be found in 'work2'.
    const struct {
        const char* output;
        const char* instance;
        bool busy;
    } cases[] = {
        {"error: peer instance 'work' is busy\n", "work", true},
        {"x peer instance 'work' is busy (pid 12)", "work", true},
        {"error: peer instance 'work' is busy", "home", false},
        {"error: Peer instance 'work' is busy", "work", false},
        {"error: peer instance 'work2' is busy", "work", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaemonSpec::isInstanceBusyFailure(c.output, c.instance), c.busy) << c.output;
    }
}

TEST(TunParams, DecodesTheFirstNonEmptyLine) {
    const TunParams params{"100.64.0.2", "100.64.0.0/10", 1400};
    // Just one line gets a chance: after "starting", valid JSON on the next line is not tried.
    // Unknown keys and key order do not matter, but a missing, null or wrongly typed field rejects
    // the whole line. The MTU must be an integer of at most 65535 and is never converted, so
    // 1400.5 and "1400" both fail.
    const struct {
        const char* output;
        std::optional<TunParams> expected;
    } cases[] = {
        {R"({"ip":"100.64.0.2","cidr":"100.64.0.0/10","mtu":1400})", params},
        {"\n\n{\"ip\":\"100.64.0.2\",\"cidr\":\"100.64.0.0/10\",\"mtu\":1400}\nlater\n", params},
        {R"({"mtu":1400,"cidr":"100.64.0.0/10","ip":"100.64.0.2","extra":[1]})", params},
        {"starting\n{\"ip\":\"100.64.0.2\",\"cidr\":\"100.64.0.0/10\",\"mtu\":1400}", std::nullopt},
        // Only "\n" ends a line: a carriage return stays in it (JSON allows it as white space).
        {"\r\n{\"ip\":\"a\",\"cidr\":\"b\",\"mtu\":0}", std::nullopt},
        {"{\"ip\":\"a\",\"cidr\":\"b\",\"mtu\":65535}\r\n", TunParams{"a", "b", 65535}},
        {R"({"ip":"a","cidr":"b","mtu":65536})", std::nullopt},
        {R"({"ip":"a","cidr":"b","mtu":-1})", std::nullopt},
        {R"({"ip":"a","cidr":"b","mtu":1400.5})", std::nullopt},
        {R"({"ip":"a","cidr":"b","mtu":"1400"})", std::nullopt},
        {R"({"ip":"a","mtu":1400})", std::nullopt},
        {R"({"ip":null,"cidr":"b","mtu":1})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"", std::nullopt},
        {"\n\n\n", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TunParams::decode(c.output), c.expected) << c.output;
    }
}

TEST(TunParams, WritesWhatItReads) {
    const TunParams params{"100.64.0.2", "100.64.0.0/10", 1280};
    // The compact form lists its keys alphabetically, not in the order of the struct's fields, so
    // the text is stable enough to compare literally.
    EXPECT_EQ(json::compact(toJSON(params)), R"({"cidr":"100.64.0.0/10","ip":"100.64.0.2","mtu":1280})");
    EXPECT_EQ(TunParams::decode(json::compact(toJSON(params)) + "\n"), params);
}

TEST(EnrollOutcome, ReadsTheLastErrorLine) {
    const std::string fallback(EnrollOutcome::fallbackDetails);
    // Exit code 0 decides alone; any other code, -1 included, is a failure whose details come from
    // the output. The search runs back from the last line to one that starts with "error:" in any
    // case, after leading white space, and has text behind it. In "error: real cause\nerror:\n"
    // the last such line has none, so "real cause" is taken. Split literals keep a hex escape from
    // swallowing the e of "error".
    const struct {
        const char* name;
        std::int32_t exitCode;
        std::string errorOutput;
        std::optional<std::string> details;  // absent: succeeded
    } cases[] = {
        {"success ignores output", 0, "error: boom\n", std::nullopt},
        {"last qualifying line wins", 1, "ERROR: first\nsome noise\nerror: second\n", "second"},
        {"prefix in any case, rest as written", 1, "  ErRoR:\t Invite Expired \t\n", "Invite Expired"},
        {"prefix alone does not qualify", 1, "error:   \t\n", fallback},
        {"empty prefix line skipped for an earlier one", 2, "error: real cause\nerror:\n", "real cause"},
        {"no error line", 1, "warning: slow\nfailed\n", fallback},
        {"empty output", -1, "", fallback},
        {"prefix must start the line", 1, "fatal error: x\n", fallback},
        {"carriage return ends a line", 1, "error: one\rerror: two", "two"},
        {"vertical tab and form feed end lines", 1, "error: one\verror: two\ftrailing", "two"},
        {"NEL ends a line", 1, "error: one\xC2\x85" "error: two", "two"},
        {"line separator ends a line", 1, "error: one\xE2\x80\xA8" "error: two", "two"},
        {"paragraph separator ends a line", 1, "error: one\xE2\x80\xA9" "error: two", "two"},
        {"CR LF", 1, "error: one\r\nerror: two\r\n", "two"},
        {"no break inside the details", 1, "error: caf\xC3\xA9 closed", "caf\xC3\xA9 closed"},
        {"stray bytes become replacement characters", 1, "error: bad \xFF byte\n", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& c : cases) {
        const auto outcome = EnrollOutcome::from(c.exitCode, c.errorOutput);
        if (!c.details) {
            EXPECT_EQ(outcome, EnrollOutcome{EnrollOutcome::Succeeded{}}) << c.name;
        } else {
            EXPECT_EQ(outcome, EnrollOutcome{EnrollOutcome::Failed{*c.details}}) << c.name;
        }
    }
    // The cases above compare with the constant itself, so only this line notices a change of its
    // wording.
    EXPECT_EQ(fallback, "Could not join the mesh. Please try again.");
}

TEST(DaemonCrashRecovery, AllowsThreeRestartsInTenMinutes) {
    using std::chrono::seconds;
    const DaemonCrashRecovery::TimePoint zero{};
    DaemonCrashRecovery recovery;
    // Delays double with the attempts still counted: 1, 2, then 4 seconds. At 3 and 599 the
    // attempts from 0, 1 and 2 all count, so the restart is refused. At exactly 600 the one from 0
    // drops out, two remain and the delay is 4 again; 601 and 602 each lose one and add one. At
    // 603 the attempts from 600, 601 and 602 fill the limit.
    const struct {
        int at;
        std::optional<double> delay;
    } crashes[] = {{0, 1.0}, {1, 2.0}, {2, 4.0}, {3, std::nullopt}, {599, std::nullopt}, {600, 4.0},
                   {601, 4.0}, {602, 4.0}, {603, std::nullopt}};
    for (const auto& crash : crashes) {
        EXPECT_EQ(recovery.nextDelay(zero + seconds(crash.at)), crash.delay) << "t=" << crash.at;
    }
    // The refused crashes at 3, 599 and 603 were not recorded; the three entries are those from
    // 600, 601 and 602.
    EXPECT_EQ(recovery.attempts.size(), 3U);
}

TEST(DaemonCrashRecovery, GivingUpKeepsTheCountedAttempts) {
    using std::chrono::seconds;
    const DaemonCrashRecovery::TimePoint zero{};
    DaemonCrashRecovery recovery;
    for (int t : {0, 1, 2}) {
        ASSERT_TRUE(recovery.nextDelay(zero + seconds(t)));
    }
    // A copy, because the next call works on the same member. Were refused crashes counted, a
    // daemon that kept crashing would push its next permitted restart ever further away.
    const auto before = recovery.attempts;
    EXPECT_EQ(recovery.nextDelay(zero + seconds(100)), std::nullopt);
    EXPECT_EQ(recovery.attempts, before);
    // Once every attempt has aged out, the back-off starts over.
    EXPECT_EQ(recovery.nextDelay(zero + seconds(1'000)), 1.0);
    // Attempts that have aged out are removed, not just passed over, which leaves the one made at
    // 1000 seconds.
    EXPECT_EQ(recovery.attempts.size(), 1U);
}

TEST(DefaultRendezvous, MatchesItsCanonicalForms) {
    const std::string host(DefaultRendezvous::host());
    std::string upperHost = host;
    for (auto& c : upperHost) {
        // std::toupper is undefined for negative values other than EOF, which a plain char can
        // hold, hence the cast to unsigned char first.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // An empty host has to stop the test here: the table below would then expect the same empty
    // endpoint both to match and not to match.
    ASSERT_FALSE(host.empty());
    EXPECT_EQ(DefaultRendezvous::url(), "zendrova://" + host);
    EXPECT_EQ(DefaultRendezvous::password, "");
    // The scheme may be absent or in another case, and port 6800 may be spelled out, while 6801 or
    // an extra label in front of the host makes a different endpoint. The host itself is compared
    // with case, so its upper-case form matches only if it has no lower-case letters to change;
    // the expected value is computed for that reason.
    const struct {
        std::string endpoint;
        bool matches;
    } cases[] = {
        {DefaultRendezvous::url(), true},
        {"zendrova://" + host + ":6800", true},
        {"quic://" + host, true},
        {"rstun://" + host + ":6800", true},
        {"ZENDROVA://" + host, true},
        {host, true},
        {"  " + DefaultRendezvous::url() + "\t", true},
        {"zendrova://" + host + ":6801", false},
        {"zendrova://other." + host, false},
        {"zendrova://" + upperHost, upperHost == host},
        {"", false},
        {" \t ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultRendezvous::matches(c.endpoint), c.matches) << c.endpoint;
    }
    // A list matches as soon as one of its endpoints does, so an empty list does not.
    EXPECT_FALSE(DefaultRendezvous::matches(std::vector<std::string>{}));
    EXPECT_FALSE(DefaultRendezvous::matches(std::vector<std::string>{"", "zendrova://elsewhere"}));
    EXPECT_TRUE(DefaultRendezvous::matches(std::vector<std::string>{"zendrova://elsewhere", "quic://" + host}));
}

}  // namespace
}  // namespace zendrova
