/*
 * Tests the awaitable side of the control client, then the rules that decide what to do about the
 * daemon it found. The client tests run probe and query on an asio io_context against a scripted
 * daemon: probe turns what goes wrong into a DaemonPresence value, while query lets failures out
 * as exceptions. Both must leave the caller's thread free while they wait and resume on it
 * afterwards. The later tests need no socket: they feed hand-made status and presence values to
 * the backend requirement and the launch plan, and check the results row by row.
 */
#include "zendrova/control/ControlClient.hpp"
#include "zendrova/common/JsonError.hpp"
#include "zendrova/control/DaemonLaunchPlan.hpp"
#include "fixtures/StandInDaemon.hpp"
#include "support/ExpectError.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <unistd.h>

#include <chrono>
#include <thread>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
using test::DaemonScript;
using test::StandInDaemon;
using P = DaemonPresence;

// The raw literals join into one line without a newline. The probe table decodes this same text
// for its expected value, so reply and expectation cannot drift apart.
const std::string statusReply =
    R"({"kind":"status","peer_id":"P","display_name":"Mac","rendezvous":"rv:443","rendezvous_endpoints":[],)"
    R"("connected":true,"uptime_ms":1,"link_mode":"auto","privileged":false,"tun":true,"shell":false,)"
    R"("files":false,"nfs":false,"web_services":[]})";

// Runs one awaitable to completion on a fresh io_context on this thread.
template <typename T>
T run(asio::awaitable<T> work) {
    asio::io_context context;
    std::optional<T> value;
    std::exception_ptr error;
    // The handler captures locals by reference, which holds because run() below returns only once
    // the coroutine has finished. After an exception the value passed along means nothing and is
    // ignored.
    asio::co_spawn(context, std::move(work), [&](std::exception_ptr e, T v) {
        error = e;
        if (!e) {
            value.emplace(std::move(v));
        }
    });
    context.run();
    // Rethrown on the calling thread, so that EXPECT_THROW and expectError can be put around run.
    // Past this point the value is set.
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*value);
}

class ControlClientTest : public ::testing::Test {
protected:
    ControlClient client(double timeout = 2.0) const { return ControlClient(socketPath.string(), timeout); }

    test::TemporaryDirectory directory;
    // Built from directory, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::filesystem::path socketPath = directory.path() / "control.sock";
};

TEST_F(ControlClientTest, BuiltFromMeshPaths) {
    const MeshPaths paths{directory.path()};
    const ControlClient fromPaths(paths, "work", 3.0);
    // No daemon is needed, as construction only works out the path and keeps the time-out.
    EXPECT_EQ(fromPaths.socketPath, paths.controlSocket("work").string());
    EXPECT_EQ(fromPaths.timeout, 3.0);
}

TEST_F(ControlClientTest, ProbeMapsWhatItFinds) {
    StatusInfo status = std::get<ControlResponse::Status>(ControlResponse::decode(statusReply).value).status;
    struct Case {
        const char* name;
        std::optional<DaemonScript> script;  // none: no daemon at all
        DaemonPresence expected;
    };
    // A missing daemon and a wrong version have presences of their own; every other trouble is a
    // Failed that carries the ControlError. A reply of the wrong kind, such as ok, counts as
    // malformed even though it decodes.
    const Case cases[] = {
        {"missing socket", std::nullopt, {P::Absent{}}},
        {"running", DaemonScript().handshake().reply(statusReply), {P::Running{status, ::getpid()}}},
        {"older daemon", DaemonScript().handshake(4), {P::Incompatible{4}}},
        {"answers ok", DaemonScript().handshake().reply(R"({"kind":"ok"})"), {P::Failed{ControlError::malformedResponse(R"(the answer to status is of kind "ok")")}}},
        {"answers error", DaemonScript().handshake().reply(R"({"kind":"error","message":"starting up"})"),
         {P::Failed{ControlError::daemon("starting up", std::nullopt)}}},
        {"never answers", DaemonScript().handshake().readLine().silence(), {P::Failed{ControlError::timedOut()}}},
        {"hangs up", DaemonScript().handshake().readLine(), {P::Failed{ControlError::connectionClosed()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Destroyed at the end of each pass, so that the next row can listen at the same path or
        // find nobody there.
        std::optional<StandInDaemon> daemon;
        if (c.script) {
            daemon.emplace(socketPath, *c.script);
        }
        EXPECT_EQ(run(client(0.3).probe()), c.expected);
    }
}

TEST_F(ControlClientTest, ProbeTurnsDecodingErrorsIntoTransport) {
    // The reply is valid JSON, but tun is a string and not a boolean, so it fails in decoding.
    StandInDaemon daemon(socketPath, DaemonScript().handshake().reply(R"({"kind":"status","tun":"yes"})"));
    const auto presence = run(client().probe());
    ASSERT_TRUE(presence.is<P::Failed>());
    const auto& error = std::get<P::Failed>(presence.value).error;
    // Failed holds a ControlError, so probe has to put the JSON error into one. Only the kind and
    // a non-empty text are checked, which leaves the wording free.
    ASSERT_TRUE(error.is<ControlError::Transport>());
    EXPECT_FALSE(error.summary().empty());
}

TEST_F(ControlClientTest, QueryPassesRepliesAndFailuresThrough) {
    // The script is chosen by connection number, starting at 0. Each query opens a connection of
    // its own, so the three queries below meet the three cases in order.
    StandInDaemon daemon(socketPath, [](std::size_t n) {
        switch (n) {
            case 0:
                return DaemonScript().handshake().reply(R"({"kind":"peer_list","peers":[{"peer_id":"a"}]})");
            case 1:
                return DaemonScript().handshake().reply(R"({"kind":"error","message":"denied","code":13})");
            default:
                return DaemonScript().handshake().reply("{");
        }
    });
    const auto reply = run(client().query(ControlRequest::ListPeers{}));
    ASSERT_TRUE(reply.is<ControlResponse::PeerList>());
    EXPECT_EQ(std::get<ControlResponse::PeerList>(reply.value).peers.at(0).peerID, "a");
    test::expectError([&] { run(client().query(ControlRequest::ListPeers{})); }, ControlError::daemon("denied", 13));
    // Unlike probe, query does not convert JSON errors.
    EXPECT_THROW(run(client().query(ControlRequest::ListPeers{})), json::ParseError);
    // Index 0 is the hello of the first connection, so index 1 is its request.
    EXPECT_EQ(daemon.requests().at(1), R"({"method":"list_peers"})");
}

TEST_F(ControlClientTest, CallerKeepsRunningAndResumesOnItsOwnThread) {
    // The daemon answers only after other work has had its turn on the caller's thread.
    StandInDaemon daemon(socketPath, DaemonScript().handshake().readLine().pause(200ms).write(statusReply + "\n"));
    asio::io_context context;
    std::vector<std::string> events;
    std::thread::id resumedOn;
    const ControlClient probing = client();
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            // If probe blocked instead of suspending, the second coroutine could not run until the
            // reply was in, and the events would come out in the opposite order.
            const auto presence = co_await probing.probe();
            resumedOn = std::this_thread::get_id();
            events.push_back(presence.is<P::Running>() ? "probe running" : "probe other");
        },
        asio::detached);
    // Spawned after the probe, yet its event must come first: the daemon holds its answer back for
    // 200 ms, during which this thread has to be free.
    asio::co_spawn(
        context,
        [&]() -> asio::awaitable<void> {
            events.push_back("other work");
            co_return;
        },
        asio::detached);
    context.run();
    EXPECT_EQ(events, (std::vector<std::string>{"other work", "probe running"}));
    // The blocking work may happen elsewhere, but the code after co_await must run on the thread
    // that runs the context.
    EXPECT_EQ(resumedOn, std::this_thread::get_id());
}

TEST_F(ControlClientTest, ConcurrentQueriesUseSeparateConnections) {
    // The pause keeps each connection open for at least 100 ms, so that the four queries overlap.
    StandInDaemon daemon(socketPath, DaemonScript().handshake().readLine().pause(100ms).write(R"({"kind":"ok"})" "\n"));
    asio::io_context context;
    int done = 0;
    const ControlClient shared = client();
    for (int i = 0; i < 4; ++i) {
        asio::co_spawn(
            context,
            [&, copy = shared]() -> asio::awaitable<void> {
                const auto reply = co_await copy.query(ControlRequest::Status{});
                // A plain int is enough: all four coroutines resume on the one thread that runs
                // the context.
                done += reply.is<ControlResponse::Ok>() ? 1 : 0;
            },
            asio::detached);
    }
    context.run();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(daemon.connectionsAccepted(), 4u);
}

// Sets just the two flags that the tables below vary; the other fields keep their defaults.
StatusInfo statusWith(bool privileged, bool tun) {
    StatusInfo status;
    status.privileged = privileged;
    status.tun = tun;
    return status;
}

TEST(DaemonBackendRequirement, Accepts) {
    struct Case {
        bool privileged, tun;
        bool userspace, tunAccepted;
    };
    // A privileged daemon meets neither requirement, whatever its tun flag says. For an
    // unprivileged one the flag decides: with tun it meets only tun, without it only userspace.
    const Case cases[] = {
        {true, true, false, false},
        {true, false, false, false},
        {false, true, false, true},
        {false, false, true, false},
    };
    for (const auto& c : cases) {
        const auto status = statusWith(c.privileged, c.tun);
        EXPECT_EQ(DaemonBackendRequirement(DaemonBackendRequirement::userspace).accepts(status), c.userspace);
        EXPECT_EQ(DaemonBackendRequirement(DaemonBackendRequirement::tun).accepts(status), c.tunAccepted);
    }
}

TEST(DaemonLaunchPlan, DecidesEveryRow) {
    using Plan = DaemonLaunchPlan;
    auto running = [](bool privileged, bool tun) { return DaemonPresence{P::Running{statusWith(privileged, tun), 1}}; };
    struct Case {
        const char* name;
        DaemonPresence presence;
        // The plan for each (ownerBusy, wantsTun): ff, ft, tf, tt.
        std::array<Plan::Value, 4> plans;
    };
    // A privileged daemon is kept in every case. For an unprivileged one only wantsTun matters:
    // reuse if its mode matches, otherwise restart. An incompatible daemon is always restarted.
    // For failed and absent only ownerBusy matters: a busy owner is waited for, and otherwise the
    // daemon is restarted or launched.
    const Case cases[] = {
        {"privileged tun", running(true, true), {Plan::keepPrivileged, Plan::keepPrivileged, Plan::keepPrivileged, Plan::keepPrivileged}},
        {"privileged userspace", running(true, false), {Plan::keepPrivileged, Plan::keepPrivileged, Plan::keepPrivileged, Plan::keepPrivileged}},
        {"tun daemon", running(false, true), {Plan::restart, Plan::reuse, Plan::restart, Plan::reuse}},
        {"userspace daemon", running(false, false), {Plan::reuse, Plan::restart, Plan::reuse, Plan::restart}},
        {"incompatible", {P::Incompatible{4}}, {Plan::restart, Plan::restart, Plan::restart, Plan::restart}},
        {"failed", {P::Failed{ControlError::timedOut()}}, {Plan::restart, Plan::restart, Plan::waitForOwner, Plan::waitForOwner}},
        {"absent", {P::Absent{}}, {Plan::launch, Plan::launch, Plan::waitForOwner, Plan::waitForOwner}},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 4; ++i) {
            // Turns the index back into the two flags in the order of the plans: 0 is ff, 1 is ft,
            // 2 is tf and 3 is tt. For example, i = 2 gives ownerBusy true and wantsTun false.
            const bool ownerBusy = i >= 2, wantsTun = i % 2 == 1;
            EXPECT_EQ(Plan::decide(c.presence, ownerBusy, wantsTun), c.plans[static_cast<std::size_t>(i)])
                << c.name << " ownerBusy=" << ownerBusy << " wantsTun=" << wantsTun;
        }
    }
}

TEST(DaemonLaunchDisposition, OnlyTheThirdLoadedCurrentConfig) {
    using D = DaemonLaunchDisposition;
    EXPECT_FALSE(D(D::reusedRunning).loadedCurrentConfig());
    EXPECT_FALSE(D(D::keptPrivileged).loadedCurrentConfig());
    EXPECT_TRUE(D(D::launchedFresh).loadedCurrentConfig());
    EXPECT_FALSE(D(D::waitingForOwner).loadedCurrentConfig());
    // Pins the number as well as the meaning, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(D::launchedFresh), 2);
}

}  // namespace
}  // namespace zendrova
