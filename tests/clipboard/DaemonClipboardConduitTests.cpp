#include "zendrova/clipboard/ClipboardConduitWire.hpp"
#include "zendrova/clipboard/DaemonClipboardConduit.hpp"
#include "fixtures/StandInDaemon.hpp"
#include "zendrova/platform/PlatformLog.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using test::DaemonScript;
using test::StandInDaemon;
using Conduit = DaemonClipboardConduit;
using Signal = ClipboardConduitSignal;
using Outcome = ClipboardClaimOutcome::Case;
using Entry = CapturingLog::Entry;

// The slash is deliberate input: the expected claim request shows it written as \/ in the JSON.
const std::string pairing = "pair/1";
// Holds no newline, so scripts append "\n" themselves. The claim is answered by a text line, and
// length-prefixed frames follow it.
const std::string okLine = R"({"kind":"ok","message":"clipboard"})";

// Puts the high byte first, so 21 becomes 00 00 00 15 in hex. The braces build the string from a
// list of four chars, which keeps zero bytes that a C string would stop at.
std::string bigEndian32(std::uint32_t n) { return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; }
// The prefix counts the JSON bytes and not itself: {"Changed":{"seq":9}} has 21 bytes, so its
// frame has 25.
std::string frameOf(const std::string& json) { return bigEndian32(std::uint32_t(json.size())) + json; }
// Expected bytes come from the request's own encoder, so comparisons with these test order and
// completeness, not the encoding itself.
std::string requestFrame(const ClipboardConduitRequest& request) {
    const auto frame = request.frame();
    return {frame.begin(), frame.end()};
}

// A daemon that accepts the claim, then writes `afterOk` in the same write.
DaemonScript claimed(const std::string& afterOk = "") { return DaemonScript().handshake().readLine().write(okLine + "\n" + afterOk); }

Signal claim(Outcome outcome) { return Signal::Claim{{outcome}}; }
Signal event(ClipboardConduitEvent e) { return Signal::Event{std::move(e)}; }
const Signal ended = Signal::Ended{};

// Fills in the conduit's subsystem and category, so comparing whole entries also checks where a
// message was logged.
Entry logged(LogLevel level, std::string_view message) {
    return {level, std::string(Conduit::logSubsystem), std::string(Conduit::logCategory), std::string(message)};
}

// Collects signals; shared with the handler so a late signal can never touch a finished test.
struct Signals {
    // Guards the received list. The hook below is read without it, so it has to be set before the
    // conduit starts.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Signal> received;
    std::function<void(const Signal&)> onSignal;  // runs on the reader thread before recording

    void add(const Signal& signal) {
        // The hook runs before the lock is taken and before the signal is recorded. Once waitFor
        // has seen a signal, the hook for it has therefore finished, and a hook may call back into
        // the conduit without holding this mutex.
        if (onSignal) {
            onSignal(signal);
        }
        const std::lock_guard guard(mutex);
        received.push_back(signal);
        arrived.notify_all();
    }
    // Returns true once at least count signals are recorded, including ones that came before the
    // call, and false on timeout. Surplus signals do not fail here; the later comparison with
    // all() finds them.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 3s) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, timeout, [&] { return received.size() >= count; });
    }
    // Returns a copy made under the lock, so the caller can compare it while the reader thread may
    // still be adding.
    std::vector<Signal> all() {
        const std::lock_guard guard(mutex);
        return received;
    }
};

// GoogleTest builds a new fixture for each test, so the directory, log and signals start out
// fresh. Tests that loop over cases share one fixture and have to clear the log themselves.
class DaemonClipboardConduitTest : public ::testing::Test {
protected:
    std::string socketPath() const { return (directory.path() / "control.sock").string(); }

    std::shared_ptr<Conduit> makeConduit() {
        // The connector holds its own copy of the path, so it does not depend on the fixture when
        // it runs.
        return Conduit::create(pairing, [path = socketPath()] { return DesktopSocket::connect(path, 2.0); }, log);
    }
    void start(Conduit& conduit) {
        // The handler takes its own shared pointer to the signals instead of capturing the
        // fixture.
        conduit.start([signals = signals](const Signal& signal) { signals->add(signal); });
    }
    // Waits until the conduit has shut down or closed its connection.
    static void expectConnectionClosed(StandInDaemon& daemon) {
        EXPECT_TRUE(daemon.waitForEndedConnections(1, 3s)) << "the conduit kept its connection open";
    }

    test::TemporaryDirectory directory;
    std::shared_ptr<CapturingLog> log = std::make_shared<CapturingLog>();
    std::shared_ptr<Signals> signals = std::make_shared<Signals>();
};

TEST_F(DaemonClipboardConduitTest, DeliversEventsSkipsNewerOnesAndEndsWithTheConnection) {
    // The ok line and three frames arrive in one write, so bytes read past the newline must be
    // kept for the frame reader. The script then runs out and the daemon hangs up, which produces
    // the ended signal.
    StandInDaemon daemon(socketPath(), claimed(frameOf(R"({"Status":{"state":"active","seq":2}})") +
                                               frameOf(R"({"Cleared":{"seq":3}})") +
                                               frameOf(R"({"Changed":{"seq":3}})")));
    auto conduit = makeConduit();
    start(*conduit);
    // Three frames give two events: Cleared is skipped and leaves an info entry instead. With the
    // claim and the end that makes four signals.
    ASSERT_TRUE(signals->waitFor(4));
    expectConnectionClosed(daemon);
    EXPECT_EQ(signals->all(), (std::vector<Signal>{
                                  claim(Outcome::claimed),
                                  event(ClipboardConduitEvent::Status{ClipboardSyncState::active(), 2}),
                                  event(ClipboardConduitEvent::Changed{3}),
                                  ended,
                              }));
    EXPECT_EQ(log->entries(), (std::vector<Entry>{logged(LogLevel::info, Conduit::newerEventText),
                                                  logged(LogLevel::notice, Conduit::endedText)}));
    EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"method":"hello"})",
                                                           R"({"method":"desktop_clipboard","pairing":"pair\/1"})"}));
}

TEST_F(DaemonClipboardConduitTest, SendsRequestsInOrderOnceClaimed) {
    // Carries id 1 so that it would be recognisable in the daemon's bytes if it were sent.
    const ClipboardConduitRequest early = ClipboardConduitRequest::Read{1};
    const ClipboardConduitRequest read = ClipboardConduitRequest::Read{2};
    const ClipboardConduitRequest write = ClipboardConduitRequest::Write{3, "caf\u00e9/\u2713"};
    const std::string sent = requestFrame(read) + requestFrame(write);
    // The pause holds back the ok line so that the early send happens before the claim is granted.
    // The daemon then reads exactly as many bytes as the two later requests need, and a leaked
    // early request would shift them and fail the comparison.
    StandInDaemon daemon(socketPath(), DaemonScript()
                                           .handshake()
                                           .readLine()
                                           .pause(100ms)
                                           .write(okLine + "\n")
                                           .readBytes(sent.size())
                                           .write(frameOf(R"({"Text":{"id":2,"text":"remote"}})")));
    auto conduit = makeConduit();
    // Held weakly, because the conduit's handler reaches this hook through the signals and a
    // strong pointer could keep the conduit alive in a cycle. The local pointer outlives the
    // claim, so lock() succeeds here.
    signals->onSignal = [weak = std::weak_ptr(conduit), read, write](const Signal& signal) {
        if (signal.is<Signal::Claim>()) {
            weak.lock()->send(read);  // from inside the handler, on the reader thread
            weak.lock()->send(write);
        }
    };
    start(*conduit);
    conduit->send(early);  // before the claim: dropped without a word
    ASSERT_TRUE(signals->waitFor(3));
    expectConnectionClosed(daemon);
    EXPECT_EQ(daemon.received(), (std::vector<std::string>{sent}));
    EXPECT_EQ(signals->all(), (std::vector<Signal>{claim(Outcome::claimed),
                                                   event(ClipboardConduitEvent::Text{2, "remote", std::nullopt}), ended}));
    EXPECT_EQ(log->entries(), (std::vector<Entry>{logged(LogLevel::notice, Conduit::endedText)}));
}

TEST_F(DaemonClipboardConduitTest, RefusedClaims) {
    // A refusal with code "pairing" has its own outcome, while another refusal code and a general
    // error both count as declined.
    const std::pair<std::string, Outcome> cases[] = {
        {R"({"kind":"desktop_refused","code":"pairing","message":"unknown pairing"})", Outcome::pairingRefused},
        {R"({"kind":"desktop_refused","code":"busy"})", Outcome::declined},
        {R"({"kind":"error","message":"no"})", Outcome::declined},
    };
    for (const auto& [reply, outcome] : cases) {
        SCOPED_TRACE(reply);
        log->clear();
        // A separate recorder per case keeps one reply's signals out of the next comparison.
        auto recorded = std::make_shared<Signals>();
        StandInDaemon daemon(socketPath(), DaemonScript().handshake().reply(reply).silence());
        auto conduit = makeConduit();
        conduit->start([recorded](const Signal& signal) { recorded->add(signal); });
        expectConnectionClosed(daemon);  // closed by the conduit: the daemon stays silent
        // Nothing waits for the signal itself, so this relies on the claim being recorded before
        // the connection closes. No ended signal follows a refused claim.
        EXPECT_EQ(recorded->all(), (std::vector<Signal>{claim(outcome)}));
        EXPECT_EQ(log->entries(), (std::vector<Entry>{logged(LogLevel::notice, Conduit::claimDeclinedText)}));
    }
}

TEST_F(DaemonClipboardConduitTest, ConnectorFailureIsUnavailable) {
    auto conduit = makeConduit();  // nothing listens at the path
    start(*conduit);
    ASSERT_TRUE(signals->waitFor(1));
    // Leaves time for a wrong second signal, such as an end for a conduit that never attached.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(signals->all(), (std::vector<Signal>{claim(Outcome::unavailable)}));
    EXPECT_TRUE(log->entries().empty());
    conduit->close();
}

TEST_F(DaemonClipboardConduitTest, FramesThatEndTheConduit) {
    struct Case {
        const char* name;
        // Raw bytes that follow one valid Written frame.
        std::string afterFirst;
        std::vector<Entry> logs;
        bool hangUp = false;  // the daemon closes after writing; otherwise it waits for the conduit to go
    };
    // A zero length ends the conduit although a valid frame follows. The oversized case sends a
    // prefix with no body, so the length alone must be enough to refuse it. Bad JSON and a double
    // event are logged as errors, unlike the length cases. The last case cuts a 25-byte frame to 6
    // bytes, the prefix and two of 21 body bytes, and needs the hang-up because the rest would
    // otherwise be awaited.
    const Case cases[] = {
        {"length zero", bigEndian32(0) + frameOf(R"({"Changed":{"seq":9}})"),
         {logged(LogLevel::notice, Conduit::endedText)}},
        {"length above the limit", bigEndian32(ClipboardConduitWire::maxFrame + 1),
         {logged(LogLevel::notice, Conduit::endedText)}},
        {"bad JSON", frameOf(R"({"Changed":)") + frameOf(R"({"Changed":{"seq":9}})"),
         {logged(LogLevel::error, Conduit::malformedFrameText)}},
        {"two events in one frame", frameOf(R"({"Changed":{"seq":9},"Written":{"id":1}})"),
         {logged(LogLevel::error, Conduit::malformedFrameText)}},
        {"end inside a frame", frameOf(R"({"Changed":{"seq":9}})").substr(0, 6),
         {logged(LogLevel::notice, Conduit::endedText)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->clear();
        auto recorded = std::make_shared<Signals>();
        // The valid first frame shows that the conduit was delivering events before the bad input.
        // The expected signals are therefore the same in each case: claim, Written, ended.
        DaemonScript script = claimed(frameOf(R"({"Written":{"id":1}})") + c.afterFirst);
        // With silence the daemon keeps its side open, so the close must come from the conduit.
        StandInDaemon daemon(socketPath(), c.hangUp ? script : script.silence());
        auto conduit = makeConduit();
        conduit->start([recorded](const Signal& signal) { recorded->add(signal); });
        ASSERT_TRUE(recorded->waitFor(3));
        expectConnectionClosed(daemon);
        EXPECT_EQ(recorded->all(),
                  (std::vector<Signal>{claim(Outcome::claimed), event(ClipboardConduitEvent::Written{1}), ended}));
        EXPECT_EQ(log->entries(), c.logs);
    }
}

TEST_F(DaemonClipboardConduitTest, CloseDuringTheClaimIsSilent) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().readLine().silence());
    auto conduit = makeConduit();
    start(*conduit);
    // Polls for up to 3 s, 300 rounds of 10 ms, until the hello and the claim request have both
    // arrived. Closing sooner could hit the handshake instead of the wait for the claim's reply.
    for (int i = 0; i < 300 && daemon.requests().size() < 2; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(daemon.requests().size(), 2u);
    conduit->close();
    expectConnectionClosed(daemon);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(signals->all().empty());
    // Rules out the ended text alone; other entries are accepted here.
    for (const auto& entry : log->entries()) {
        EXPECT_NE(entry.message, Conduit::endedText);
    }
}

TEST_F(DaemonClipboardConduitTest, CloseWhileAttachedIsSilent) {
    StandInDaemon daemon(socketPath(), claimed().silence());
    auto conduit = makeConduit();
    start(*conduit);
    ASSERT_TRUE(signals->waitFor(1));
    conduit->close();
    // A second close must be harmless and add neither a signal nor a log entry.
    conduit->close();
    conduit->send(ClipboardConduitRequest::Rearm{});  // after close: dropped
    expectConnectionClosed(daemon);
    std::this_thread::sleep_for(50ms);
    // The owner asked for the close, so no ended signal reports it.
    EXPECT_EQ(signals->all(), (std::vector<Signal>{claim(Outcome::claimed)}));
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(DaemonClipboardConduitTest, CloseFromInsideTheHandler) {
    // The event sits in the same write as the ok line, so it may already be buffered when the hook
    // closes the conduit. It must still not be delivered.
    StandInDaemon daemon(socketPath(), claimed(frameOf(R"({"Changed":{"seq":1}})")).silence());
    auto conduit = makeConduit();
    signals->onSignal = [weak = std::weak_ptr(conduit)](const Signal& signal) {
        if (signal.is<Signal::Claim>()) {
            // This runs on the reader thread inside the signal being handled, so close() must
            // return without waiting for that call to finish.
            weak.lock()->close();
        }
    };
    start(*conduit);
    // The claim is still recorded, since add() stores the signal after the hook returns.
    ASSERT_TRUE(signals->waitFor(1));
    expectConnectionClosed(daemon);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(signals->all(), (std::vector<Signal>{claim(Outcome::claimed)}));
    EXPECT_TRUE(log->entries().empty());
}

// An owner frees what its handler uses as soon as close() returns. Closed from another thread
// while a signal is being handled, close() returns only after that call, and none follows it.
TEST_F(DaemonClipboardConduitTest, CloseWaitsForTheSignalInFlightAndNoneFollows) {
    // Two events queue behind the claim, so there is more to deliver while the first signal is
    // still being handled.
    StandInDaemon daemon(socketPath(), claimed(frameOf(R"({"Changed":{"seq":1}})") + frameOf(R"({"Changed":{"seq":2}})"))
                                           .silence());
    // Atomic because both threads use it, and shared so that a late call could still report itself
    // after the owner is gone.
    struct Watch {
        std::atomic<bool> entered{false};
        std::atomic<bool> closeReturned{false};
        std::atomic<bool> ranAfterClose{false};
    };
    struct OwnerState {
        std::vector<Signal> seen;
    };
    const auto watch = std::make_shared<Watch>();
    auto owner = std::make_unique<OwnerState>();
    auto conduit = makeConduit();
    // Takes a raw pointer to the owner's state on purpose: nothing but close() keeps that state
    // valid for the handler.
    conduit->start([watch, state = owner.get()](const Signal& signal) {
        // Checked on entry to catch a call that begins after close() returned, and again at the
        // end to catch one that was still running at that moment.
        watch->ranAfterClose = watch->ranAfterClose || watch->closeReturned;
        watch->entered = true;
        std::this_thread::sleep_for(100ms);  // still handling when the owner closes
        state->seen.push_back(signal);       // freed by then if close() did not wait
        watch->ranAfterClose = watch->ranAfterClose || watch->closeReturned;
    });
    for (int i = 0; i < 300 && !watch->entered; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(watch->entered);
    conduit->close();
    watch->closeReturned = true;
    // Freed right after close(), as a real owner would do, so a late handler call would touch
    // released memory.
    owner.reset();
    expectConnectionClosed(daemon);
    std::this_thread::sleep_for(150ms);  // room for a late call to show itself
    EXPECT_FALSE(watch->ranAfterClose);
}

TEST_F(DaemonClipboardConduitTest, FailedWriteEndsTheConduitThroughTheReader) {
    // The daemon stops reading before it grants the claim, so the request sent from the hook meets
    // a closed direction. Its 5 s pause outlasts the 3 s wait below, so a hang-up by the daemon
    // cannot be what produces the ended signal.
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().readLine().shutdownReading().write(okLine + "\n").pause(5s));
    auto conduit = makeConduit();
    signals->onSignal = [weak = std::weak_ptr(conduit)](const Signal& signal) {
        if (signal.is<Signal::Claim>()) {
            weak.lock()->send(ClipboardConduitRequest::Read{1});
        }
    };
    start(*conduit);
    ASSERT_TRUE(signals->waitFor(2));  // the daemon is still there: the read was woken by our shutdown
    EXPECT_EQ(signals->all(), (std::vector<Signal>{claim(Outcome::claimed), ended}));
    EXPECT_TRUE(log->entries().empty());
}

TEST_F(DaemonClipboardConduitTest, UnencodableRequestIsDroppedAndTheConduitStaysUp) {
    // The daemon reads as many bytes as Rearm alone takes and then hangs up, so bytes from either
    // bad request would show up in the comparison.
    StandInDaemon daemon(socketPath(), claimed().readBytes(requestFrame(ClipboardConduitRequest::Rearm{}).size()));
    auto conduit = makeConduit();
    signals->onSignal = [weak = std::weak_ptr(conduit)](const Signal& signal) {
        if (signal.is<Signal::Claim>()) {
            // The text by itself fills the frame limit, and the surrounding JSON pushes it over.
            weak.lock()->send(ClipboardConduitRequest::Write{1, std::string(ClipboardConduitWire::maxFrame, 'x')});
            weak.lock()->send(ClipboardConduitRequest::Write{2, "caf\xC3"});  // not UTF-8: never sent altered
            weak.lock()->send(ClipboardConduitRequest::Rearm{});
        }
    };
    start(*conduit);
    ASSERT_TRUE(signals->waitFor(2, 60s));  // encoding six megabytes is slow under sanitizers
    expectConnectionClosed(daemon);
    EXPECT_EQ(daemon.received(), (std::vector<std::string>{requestFrame(ClipboardConduitRequest::Rearm{})}));
    EXPECT_EQ(log->entries(), (std::vector<Entry>{logged(LogLevel::error, Conduit::unencodableText),
                                                  logged(LogLevel::error, Conduit::unencodableText),
                                                  logged(LogLevel::notice, Conduit::endedText)}));
}

TEST_F(DaemonClipboardConduitTest, StartsAtMostOnce) {
    StandInDaemon daemon(socketPath(), claimed().silence());
    auto conduit = makeConduit();
    start(*conduit);
    // The second start must be ignored: the daemon still counts one connection, and one claim is
    // recorded.
    start(*conduit);
    ASSERT_TRUE(signals->waitFor(1));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(daemon.connectionsAccepted(), 1u);
    conduit->close();
    expectConnectionClosed(daemon);

    // A conduit closed before its start must never connect. Both counts below stay at 1, left over
    // from the first conduit, which shares the same signals.
    auto closedFirst = makeConduit();
    closedFirst->close();
    start(*closedFirst);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(daemon.connectionsAccepted(), 1u);
    EXPECT_EQ(signals->all().size(), 1u);
}

TEST_F(DaemonClipboardConduitTest, ReaderThreadIsNamed) {
    StandInDaemon daemon(socketPath(), claimed().silence());
    auto conduit = makeConduit();
    std::string name;
    // Writing to a local by reference works because waitFor returns after the hook has finished,
    // and the silent daemon sends nothing that would run it again.
    signals->onSignal = [&name](const Signal&) {
        char buffer[32] = {};
        ::pthread_getname_np(::pthread_self(), buffer, sizeof buffer);
        name = buffer;
    };
    start(*conduit);
    ASSERT_TRUE(signals->waitFor(1));
    // Linux keeps at most 15 characters of a thread name plus the terminator, so a longer constant
    // is compared by its first 15.
    EXPECT_EQ(name, std::string(Conduit::readerThreadName).substr(0, 15));
    conduit->close();
    expectConnectionClosed(daemon);
}

}  // namespace
}  // namespace zendrova
