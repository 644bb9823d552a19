/*
 * Runs DesktopSocket against a scripted daemon listening in a temporary directory. A connection
 * starts with lines: a hello exchange, then the claim and its replies. Once open returns the
 * accepting reply, the same connection carries length-prefixed frames or typed records, read and
 * written through the socket. The tests follow that path through failed openings, split and
 * oversized records, errors that persist, and waking a blocked reader from another thread. The
 * last test drives DesktopRecordReader alone over a socket pair.
 */
#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlRequest.hpp"
#include "zendrova/desktop/DesktopRecordReader.hpp"
#include "zendrova/desktop/DesktopSocket.hpp"
#include "fixtures/StandInDaemon.hpp"
#include "support/CloseWhileReading.hpp"
#include "support/ExpectError.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using test::DaemonScript;
using test::expectError;
using test::StandInDaemon;
using Error = DesktopSocketError;
using Reply = ControlResponse;

const std::string okLine = R"({"kind":"ok","message":"attached"})";
const ControlRequest claim = ControlRequest::DesktopClipboard{"pair/1"};

// Most significant byte first, so 300 becomes 00 00 01 2C. The braced list keeps zero bytes, which
// a C string would end at.
std::string bigEndian32(std::uint32_t n) {
    return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}
// The length counts the payload only: "one" becomes 00 00 00 03 and three letters, 7 bytes in all.
std::string frameOf(const std::string& payload) { return bigEndian32(std::uint32_t(payload.size())) + payload; }
// A typed record puts one kind byte before the length, so kind 23 with "abcd" takes 1 + 4 + 4 = 9
// bytes.
std::string recordOf(std::uint8_t kind, const std::string& payload) { return char(kind) + frameOf(payload); }
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

class DesktopSocketTest : public ::testing::Test {
protected:
    std::string socketPath() const { return (directory.path() / "control.sock").string(); }

    // A socket opened against a daemon that accepts the claim with `afterOk` in the same write.
    std::shared_ptr<DesktopSocket> openWith(StandInDaemon& daemon) {
        auto socket = DesktopSocket::connect(daemon.socketPath().string(), 2.0);
        EXPECT_EQ(socket->open(claim), (Reply{Reply::Ok{"attached"}}));
        return socket;
    }

    test::TemporaryDirectory directory;
};

TEST_F(DesktopSocketTest, RecordBytesThatCameWithTheAcceptingLineComeFirst) {
    // The frame for "tw" is 6 bytes, and the first write carries 5 of them, up to the "t". The
    // reader must therefore keep the surplus read along with the accepting line and join it to the
    // "w" sent 30 ms later.
    StandInDaemon daemon(socketPath(), DaemonScript()
                                           .handshake()
                                           .readLine()
                                           .write(okLine + "\n" + frameOf("one") + frameOf("tw").substr(0, 5))
                                           .pause(30ms)
                                           .write("w" + frameOf("three")));
    auto socket = openWith(daemon);
    EXPECT_EQ(text(socket->readFrame(100)), "one");
    EXPECT_EQ(text(socket->readFrame(100)), "tw");  // the rest arrived in a later read
    EXPECT_EQ(text(socket->readFrame(100)), "three");
    EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"method":"hello"})", claim.wireLine()}));
    EXPECT_FALSE(socket->relayURL());
}

TEST_F(DesktopSocketTest, OpeningFailures) {
    struct Case {
        const char* name;
        DaemonScript script;
        ControlError expected;
    };
    const Case cases[] = {
        {"older daemon", DaemonScript().handshake(4).readLine(), ControlError::protocolMismatch(4)},
        {"first reply not a hello", DaemonScript().reply(okLine).readLine(),
         ControlError::malformedResponse(R"(the answer to hello is of kind "ok")")},
        {"ends inside the reply", DaemonScript().handshake().readLine().write(R"({"kind":"o)"),
         ControlError::connectionClosed()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInDaemon daemon(socketPath(), c.script);
        auto socket = DesktopSocket::connect(socketPath(), 2.0);
        expectError([&] { (void)socket->open(claim); }, c.expected);
        socket->close();
        // The close above lets a script still waiting in readLine finish. Waiting for that end
        // means requests() below would already include a claim, had one been sent.
        ASSERT_TRUE(daemon.waitForEndedConnections(1, 2s));
        if (c.expected == ControlError::protocolMismatch(4)) {
            // The request is never written to a daemon of another version.
            EXPECT_EQ(daemon.requests(), (std::vector<std::string>{R"({"method":"hello"})"}));
        }
    }
}

TEST_F(DesktopSocketTest, InfoRepliesAreConsumedAndNameTheRelay) {
    // open must pass over both info lines and return only the final ok. The second has no relay
    // field, and that must not clear the URL taken from the first.
    StandInDaemon daemon(socketPath(), DaemonScript()
                                           .handshake()
                                           .readLine()
                                           .write(R"({"kind":"info","message":"via relay","relay":"relay://r1"})" "\n")
                                           .write(R"({"kind":"info","message":"still"})" "\n" + okLine + "\n")
                                           .silence());
    auto socket = openWith(daemon);
    EXPECT_EQ(socket->relayURL(), "relay://r1");
}

TEST_F(DesktopSocketTest, RefusalLeavesTheSocketUnwritable) {
    StandInDaemon daemon(socketPath(),
                         DaemonScript().handshake().reply(R"({"kind":"desktop_refused","code":"pairing"})").silence());
    auto socket = DesktopSocket::connect(socketPath(), 2.0);
    // A refusal comes back as an ordinary reply, not as an exception, but no records may follow
    // it, so both directions then report closed.
    EXPECT_EQ(socket->open(claim), (Reply{Reply::DesktopRefused{"pairing", ""}}));
    expectError([&] { socket->write(bytes(frameOf("x"))); }, Error::closed());
    expectError([&] { (void)socket->readFrame(100); }, Error::closed());
}

TEST_F(DesktopSocketTest, FrameEndingsAndLimits) {
    struct Case {
        const char* name;
        std::string afterOk;
        Error expected;
    };
    // EndOfStream carries whether the stream stopped inside a record. The frame for "abcdef" is 10
    // bytes, and cutting it to 7 leaves the prefix and 3 of 6 payload bytes, hence true. Oversized
    // holds kind, length and limit, with kind 0 for plain frames: 11 bytes against the limit of 10
    // passed to readFrame.
    const Case cases[] = {
        {"clean end between records", frameOf("a"), Error(Error::EndOfStream{false})},
        {"end inside a length prefix", frameOf("a") + std::string("\0\0", 2), Error(Error::EndOfStream{true})},
        {"end inside a payload", frameOf("a") + frameOf("abcdef").substr(0, 7), Error(Error::EndOfStream{true})},
        {"length zero", frameOf("a") + bigEndian32(0) + frameOf("b"), Error(Error::EmptyFrame{})},
        {"length above the limit", frameOf("a") + frameOf(std::string(11, 'x')), Error(Error::Oversized{0, 11, 10})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInDaemon daemon(socketPath(), DaemonScript().handshake().readLine().write(okLine + "\n" + c.afterOk));
        auto socket = openWith(daemon);
        EXPECT_EQ(text(socket->readFrame(10)), "a");
        // In the zero-length row a valid frame "b" follows, so a reader that skipped the bad
        // length would return it on the second read instead of throwing.
        expectError([&] { (void)socket->readFrame(10); }, c.expected);
        // The error sticks, even though more bytes may be waiting.
        expectError([&] { (void)socket->readFrame(10); }, c.expected);
    }
}

TEST_F(DesktopSocketTest, TypedRecords) {
    // The limit depends on the kind and is inclusive: kind 23 may carry 4 bytes but not 5. Kind 17
    // may only be empty, which is valid for a typed record, unlike a plain frame.
    const auto limits = [](std::uint8_t kind) -> std::uint32_t { return kind == 23 ? 4 : 0; };
    StandInDaemon daemon(socketPath(), DaemonScript()
                                           .handshake()
                                           .readLine()
                                           .write(okLine + "\n" + recordOf(17, "") + recordOf(23, "abcd"))
                                           .write(recordOf(23, "abcde") + recordOf(17, "")));
    auto socket = openWith(daemon);
    EXPECT_EQ(socket->readRecord(limits), (DesktopWireRecord{17, {}}));
    EXPECT_EQ(socket->readRecord(limits), (DesktopWireRecord{23, bytes("abcd")}));
    expectError([&] { (void)socket->readRecord(limits); }, Error(Error::Oversized{23, 5, 4}));
    // A complete kind 17 record is next in the stream, so this read would succeed if the error did
    // not persist.
    expectError([&] { (void)socket->readRecord(limits); }, Error(Error::Oversized{23, 5, 4}));
}

TEST_F(DesktopSocketTest, ShutdownFromAnotherThreadWakesTheReader) {
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().reply(okLine).silence());
    auto socket = openWith(daemon);
    std::thread closer([&] {
        // Gives the main thread time to block in readFrame, so that the shutdown has to wake it.
        std::this_thread::sleep_for(50ms);
        socket->requestShutdown();
    });
    expectError([&] { (void)socket->readFrame(100); }, Error::closed());
    closer.join();
    expectError([&] { socket->write(bytes(frameOf("x"))); }, Error::closed());
    socket->close();
    socket->close();
    expectError([&] { (void)socket->readFrame(100); }, Error::closed());
}

// close from another thread wakes a reader blocked in record mode (which has no time-out), and
// no read after close touches the closed number, even once a new socket has taken it.
TEST_F(DesktopSocketTest, CloseWakesTheReaderAndLeavesAReusedNumberAlone) {
    std::optional<StandInDaemon> daemon(std::in_place, socketPath(),
                                        DaemonScript().handshake().reply(okLine).silence());
    auto socket = openWith(*daemon);
    const auto outcome = test::closeWhileReading<Error>(
        [&] { (void)socket->readFrame(100); }, [&] { socket->close(); }, [&] { daemon.reset(); });
    ASSERT_TRUE(outcome.wokeByClose);
    EXPECT_EQ(outcome.thrown, Error::closed());

    const std::string frame = frameOf("intruder");
    const test::ReusedNumber number(frame);
    expectError([&] { (void)socket->readFrame(100); }, Error::closed());
    expectError([&] { socket->write(bytes(frame)); }, Error::closed());
    char first = 0;
    // Only the count matters: 1 shows the frame is still unread. MSG_DONTWAIT makes an emptied
    // socket return -1 at once instead of hanging the test.
    EXPECT_EQ(::recv(number.reused.get(), &first, 1, MSG_DONTWAIT), 1);  // the frame was left where it was
    char none = 0;
    EXPECT_EQ(::recv(number.peer.get(), &none, 1, MSG_DONTWAIT), -1);  // and nothing was written to it
}

TEST_F(DesktopSocketTest, WritesReachTheDaemon) {
    const std::string frame = frameOf(R"({"Read":{"id":1}})");
    // The payload is 17 bytes, so a frame is 21 and the script ends after 42. Equality with frame
    // + frame below also shows that write sends the bytes as given and adds no prefix of its own.
    StandInDaemon daemon(socketPath(), DaemonScript().handshake().reply(okLine).readBytes(2 * frame.size()));
    auto socket = openWith(daemon);
    socket->write(bytes(frame));
    socket->write(bytes(frame));
    ASSERT_TRUE(daemon.waitForEndedConnections(1, 2s));
    EXPECT_EQ(daemon.received(), (std::vector<std::string>{frame + frame}));
}

TEST_F(DesktopSocketTest, FailedWriteBreaksWriting) {
    // Reading is shut down before the ok line goes out, so by the time open returns the very first
    // write must fail. In the other order the write could still succeed. The pause keeps the
    // connection itself open meanwhile.
    StandInDaemon daemon(socketPath(),
                         DaemonScript().handshake().readLine().shutdownReading().write(okLine + "\n").pause(5s));
    auto socket = openWith(daemon);
    expectError([&] { socket->write(bytes(frameOf("x"))); }, Error(Error::WriteFailed{"Broken pipe"}));
    expectError([&] { socket->write(bytes(frameOf("x"))); }, Error::closed());  // no further writes are tried
}

TEST(DesktopRecordReader, PendingBytesAndLargeRecordsAcrossRefills) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    UniqueFd ours(fds[0]);
    UniqueFd theirs(fds[1]);
    const std::string big(300'000, 'b');
    // Holds the whole first frame and 3 of the 4 length bytes of the second. 300,000 is 00 04 93
    // E0, so the E0 has to come from the socket and be joined to the pending bytes.
    const std::string pending = frameOf(std::string(100'000, 'p')) + frameOf(big).substr(0, 3);
    // Sending needs its own thread: about 300 KB may not fit in the socket's buffer, and a
    // blocking send would then wait for a reader that has not started.
    std::thread writer([&] {
        const std::string rest = frameOf(big).substr(3) + frameOf("end");
        (void)::send(theirs.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
        // Closing this end after the last full frame is what gives the reader a clean end of
        // stream below.
        theirs.reset();
    });
    DesktopRecordReader reader(ours.get(), pending);
    EXPECT_EQ(text(reader.readFrame(1'000'000)), std::string(100'000, 'p'));
    EXPECT_EQ(text(reader.readFrame(1'000'000)), big);
    EXPECT_EQ(text(reader.readFrame(1'000'000)), "end");
    writer.join();
    expectError([&] { (void)reader.readFrame(10); }, Error(Error::EndOfStream{false}));
    ASSERT_TRUE(reader.error());
    EXPECT_EQ(*reader.error(), Error(Error::EndOfStream{false}));
}

}  // namespace
}  // namespace zendrova
