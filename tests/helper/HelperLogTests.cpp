// What the helper writes about refused connections: coalescing of repeats, and running short of
// resources told apart from identity verdicts.

#include "ConnectionAdmission.hpp"
#include "ConnectionQuota.hpp"
#include "HelperLog.hpp"
#include "LogCoalescer.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

struct CoalescingCase {
    const char* name;
    // Lines logged at the given milliseconds, and the flush times in between (an empty line).
    std::vector<std::pair<int, std::string>> events;
    // All lines returned over the whole run, in order, so the place of a summary is checked as
    // well as its count.
    Lines written;
};

class LogCoalescerTest : public ::testing::TestWithParam<CoalescingCase> {};

TEST_P(LogCoalescerTest, WritesEachLineOnceASecondAndCountsTheRest) {
    LogCoalescer coalescer;
    // Times are handed to the coalescer, so the cases run without sleeping and the same way each
    // time.
    const auto start = LogCoalescer::Clock::time_point{} + 1h;
    Lines written;
    for (const auto& [at, line] : GetParam().events) {
        const auto now = start + std::chrono::milliseconds(at);
        // An empty text stands for a flush: due returns the summaries owed by then, while accept
        // may return a summary, the line itself, both or nothing.
        const auto lines = line.empty() ? coalescer.due(now) : coalescer.accept(line, now);
        written.insert(written.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(written, GetParam().written);
}

// A window lasts one second from the line that opened it. In the second case "a" at 0 is written,
// those at 10, 20 and 999 are held back, and the flush at 1000 reports 3. In the fourth, the
// window of "a" ended at 1000 with one repeat owed, so accepting "a" at 1200 returns the summary
// first, then the line, which opens a new window.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogCoalescerTest,
    ::testing::Values(CoalescingCase{"DistinctLinesAllPass", {{0, "a"}, {1, "b"}, {2, "c"}}, {"a", "b", "c"}},
                      CoalescingCase{"RepeatsWithinASecondAreSummedWhenItEnds",
                                     {{0, "a"}, {10, "a"}, {20, "a"}, {999, "a"}, {1000, ""}},
                                     {"a", "left out 3 repeats of: a"}},
                      CoalescingCase{"InterleavedFloodsAreCoalescedApart",
                                     {{0, "a"}, {1, "b"}, {2, "a"}, {3, "b"}, {4, "a"}, {1500, ""}},
                                     {"a", "b", "left out 2 repeats of: a", "left out 1 repeat of: b"}},
                      CoalescingCase{"TheSummaryPrecedesTheNextWindowsLine",
                                     {{0, "a"}, {500, "a"}, {1200, "a"}, {1300, "b"}},
                                     {"a", "left out 1 repeat of: a", "a", "b"}},
                      CoalescingCase{"ALoneLineLeavesNoSummary", {{0, "a"}, {5000, ""}, {5001, "a"}}, {"a", "a"}}),
    [](const auto& info) { return info.param.name; });

// A client chooses its program's path: nothing in it may break the line, forge another one,
// reach a terminal as a control sequence or grow the line without bound.
struct QuotingCase {
    const char* name;
    // A std::string because one case contains a NUL byte, which would end a C string early.
    std::string text;
    std::string quoted;
};

class HelperLogQuotingTest : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(HelperLogQuotingTest, ClientTextIsEscapedAndCut) {
    const auto quoted = HelperLog::quoted(GetParam().text);
    EXPECT_EQ(quoted, GetParam().quoted);
    // The limit holds for the escaped text, mark included, and not for the input, since one byte
    // can grow to four characters.
    EXPECT_LE(quoted.size(), HelperLog::quotedTextLimit);
}

// An escape is a backslash, "x" and two hex digits. The backslash is escaped too (5c), so a path
// that spells out \x0a cannot pass for a real newline. Bytes above 7f are escaped one by one, so a
// two-byte UTF-8 letter gives two escapes. In the last case the text is the limit less 5 plus two
// escapes of 4, which is 3 over; cutting leaves 2 characters before the mark, too few for an
// escape, so both go and the result is 2 short of the limit.
INSTANTIATE_TEST_SUITE_P(
    Cases, HelperLogQuotingTest,
    ::testing::Values(
        QuotingCase{"PlainPathUnchanged", "/usr/bin/zendrova-helperctl", "/usr/bin/zendrova-helperctl"},
        QuotingCase{"NewlineCannotStartAForgedLine", "/tmp/x\nzendrova-helper: listening on y",
                    "/tmp/x\\x0azendrova-helper: listening on y"},
        QuotingCase{"TerminalEscapeAndCarriageReturn", "/tmp/\x1b[2J\r\t", "/tmp/\\x1b[2J\\x0d\\x09"},
        QuotingCase{"BackslashCannotFakeAnEscape", "/tmp/a\\x0ab", "/tmp/a\\x5cx0ab"},
        QuotingCase{"NulDeleteAndHighBytes", std::string("a\0b\x7f\xc3\xa9", 6), "a\\x00b\\x7f\\xc3\\xa9"},
        QuotingCase{"ExactlyAtTheLimitIsKept", std::string(HelperLog::quotedTextLimit, 'a'),
                    std::string(HelperLog::quotedTextLimit, 'a')},
        QuotingCase{"LongerIsCutWithAMark", std::string(20 * 1024 * 1024, 'a'),
                    std::string(HelperLog::quotedTextLimit - 3, 'a') + "..."},
        // The cut falls inside "\x0a": the whole escape goes, never half of it.
        QuotingCase{"CutNeverSplitsAnEscape", std::string(HelperLog::quotedTextLimit - 5, 'a') + "\n\n",
                    std::string(HelperLog::quotedTextLimit - 5, 'a') + "..."}),
    [](const auto& info) { return info.param.name; });

// The newline at the end of the path shows that the message builder escapes the path itself.
TEST(HelperLogTest, UnstampedProgramLineNamesTheUidAndTheQuotedPath) {
    EXPECT_EQ(HelperLog::notApplicationProgram(1501, "/home/ada/bin/ctl\n"),
              "refusing uid 1501: /home/ada/bin/ctl\\x0a is not the application's program");
}

TEST(LogCoalescerTest, NextDueIsTheEndOfTheEarliestWindowWithARepeat) {
    LogCoalescer coalescer;
    const auto start = LogCoalescer::Clock::time_point{} + 1h;
    EXPECT_FALSE(coalescer.nextDue());
    coalescer.accept("a", start);
    coalescer.accept("b", start + 300ms);
    // Lines written once owe no summary, so nothing needs to wake up for them.
    EXPECT_FALSE(coalescer.nextDue());
    // This repeat falls in the window "b" opened at 300 ms, so its summary is due at 1300 ms,
    // counted from the first line and not from the repeat.
    coalescer.accept("b", start + 400ms);
    EXPECT_EQ(coalescer.nextDue(), start + 300ms + LogCoalescer::window);
    // "a" opened its window at 0, so its first repeat brings the next due time forward from 1300
    // to 1000 ms.
    coalescer.accept("a", start + 500ms);
    EXPECT_EQ(coalescer.nextDue(), start + LogCoalescer::window);
    // Settles "a" only; the window of "b" is still open, and its time becomes the next one due.
    coalescer.due(start + LogCoalescer::window);
    EXPECT_EQ(coalescer.nextDue(), start + 300ms + LogCoalescer::window);
    coalescer.due(start + 300ms + LogCoalescer::window);
    EXPECT_FALSE(coalescer.nextDue());
    // Lines beyond those it follows are written as they come, never dropped.
    for (std::size_t i = 0; i < LogCoalescer::trackedLines; ++i) {
        coalescer.accept("line " + std::to_string(i), start);
    }
    // With the table full of distinct lines, a new one is not remembered, so its repeat 1 ms later
    // is written again where a tracked line would be held back.
    EXPECT_EQ(coalescer.accept("untracked", start + 1ms), Lines{"untracked"});
    EXPECT_EQ(coalescer.accept("untracked", start + 2ms), Lines{"untracked"});
}

struct AdmissionCase {
    const char* name;
    std::optional<std::string> ownTeam;
    // Empty when the peer could not be identified; lookupError then tells why.
    std::optional<uid_t> peerUid;
    int lookupError;
    std::string logLine;  // empty when admitted
};

class ConnectionAdmissionTest : public ::testing::TestWithParam<AdmissionCase> {};

TEST_P(ConnectionAdmissionTest, RefusesWithTheLineThatSaysWhy) {
    const auto& c = GetParam();
    // The administrator lookup is passed in as a function, so the decision is tested without real
    // accounts.
    const auto admission = ConnectionAdmission::decide(
        c.ownTeam, c.peerUid,
        [](uid_t uid) -> SystemResult<bool> {
            // uid 503's account lookup runs out of descriptors.
            if (uid == 503) {
                // A failed lookup is not the same as the answer false: it must read as a shortage
                // of resources, not as "not an administrator".
                return SystemFailure{EMFILE};
            }
            return uid == 501;
        },
        c.lookupError);
    if (c.logLine.empty()) {
        EXPECT_TRUE(std::holds_alternative<ConnectionAdmission::Admitted>(admission.outcome));
    } else {
        // Compares the whole outcome, so the exact wording of the refusal is part of the test.
        EXPECT_EQ(admission, (ConnectionAdmission{ConnectionAdmission::Refused{c.logLine}}));
    }
}

// The same missing value leads to different lines depending on the error: a missing team with
// ENODATA is a verdict on identity, with EMFILE a shortage. EMFILE, ENFILE and ENOMEM count as
// shortages, ENOPROTOOPT does not. When team and peer are both missing, the own identity is the
// one reported. The texts in parentheses are glibc's messages for the error numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionAdmissionTest,
    ::testing::Values(AdmissionCase{"Administrator", "TEAM", 501, 0, ""},
                      AdmissionCase{"NotAnAdministrator", "TEAM", 502, 0, "refusing uid 502: not an administrator"},
                      AdmissionCase{"NoTeam", std::nullopt, 501, ENODATA,
                                    "refusing connections: own code signature has no team identity"},
                      AdmissionCase{"NoPeerPidfd", "TEAM", std::nullopt, ENOPROTOOPT,
                                    "refusing connections: could not attach code-signing requirement"},
                      AdmissionCase{"OwnIdentityOutOfDescriptors", std::nullopt, std::nullopt, EMFILE,
                                    "refusing a connection: out of resources (own identity: Too many open files)"},
                      AdmissionCase{"PeerOutOfDescriptors", "TEAM", std::nullopt, EMFILE,
                                    "refusing a connection: out of resources (peer lookup: Too many open files)"},
                      AdmissionCase{
                          "PeerSystemOutOfDescriptors", "TEAM", std::nullopt, ENFILE,
                          "refusing a connection: out of resources (peer lookup: Too many open files in system)"},
                      AdmissionCase{"PeerOutOfMemory", "TEAM", std::nullopt, ENOMEM,
                                    "refusing a connection: out of resources (peer lookup: Cannot allocate memory)"},
                      AdmissionCase{
                          "AdministratorLookupOutOfDescriptors", "TEAM", 503, 0,
                          "refusing a connection: out of resources (administrator lookup: Too many open files)"},
                      // An error left over from a lookup that succeeded says nothing.
                      AdmissionCase{"StaleErrorOfASuccess", "TEAM", 501, EMFILE, ""}),
    [](const auto& info) { return info.param.name; });

TEST(ConnectionQuotaTest, EachUserHasPlacesOfItsOwn) {
    // The 2 is the limit for each uid, not a total: a third place for 501 is refused while 502
    // still gets one.
    ConnectionQuota quota(2);
    auto first = quota.place(501);
    std::optional<ConnectionQuota::Place> second = quota.place(501);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(quota.place(501));
    const auto other = quota.place(502);
    EXPECT_TRUE(other);
    // Destroying the place is what returns it, so a holder must keep the object alive for as long
    // as it uses the connection.
    second.reset();  // a place given back is free again
    EXPECT_EQ(quota.held(501), 1u);
    const auto again = quota.place(501);
    EXPECT_TRUE(again);
    EXPECT_EQ(quota.held(501), 2u);
    // Asking about a uid that never took a place gives zero.
    EXPECT_EQ(quota.held(503), 0u);
}

TEST(ConnectionQuotaTest, AMovedPlaceIsGivenBackOnce) {
    ConnectionQuota quota(1);
    {
        auto taken = quota.place(501);
        ASSERT_TRUE(taken);
        // Moving out leaves `taken` engaged with a moved-from place, so the reset below really
        // destroys one. If that gave the place back, the count would drop to 0 while `moved` still
        // holds it.
        const ConnectionQuota::Place moved(std::move(*taken));
        taken.reset();  // the moved-from place gives nothing back
        EXPECT_EQ(quota.held(501), 1u);
        EXPECT_FALSE(quota.place(501));
    }
    // Leaving the block destroyed `moved`, the one remaining owner, and that freed the single
    // place for the next request.
    EXPECT_EQ(quota.held(501), 0u);
    EXPECT_TRUE(quota.place(501));
}

}  // namespace
}  // namespace zendrova
