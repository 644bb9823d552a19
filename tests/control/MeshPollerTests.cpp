#include "zendrova/control/ControlJson.hpp"
#include "zendrova/control/ControlClient.hpp"
#include "zendrova/control/MeshPoller.hpp"
#include "zendrova/control/PollCadence.hpp"
#include "zendrova/control/PollDelay.hpp"
#include "zendrova/control/PollPublication.hpp"
#include "fixtures/StandInDaemon.hpp"
#include "zendrova/platform/ChildProcess.hpp"
#include "support/TestSupport.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zendrova {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::DaemonScript;

// Nothing here takes long; a poll that hung would end the run instead of the test program.
constexpr auto bound = 20s;

std::string statusLine(std::uint64_t uptimeMs) {
    return R"({"kind":"status","peer_id":"P","display_name":"Mac","rendezvous":"rv:443","rendezvous_endpoints":[],)"
           R"("connected":true,"uptime_ms":)" +
           std::to_string(uptimeMs) +
           R"(,"link_mode":"auto","privileged":false,"tun":false,"shell":false,"files":false,"nfs":false,)"
           R"("web_services":[]})";
}

StatusInfo statusOf(const std::string& line) {
    return std::get<ControlResponse::Status>(ControlResponse::decode(line).value).status;
}

const std::string livePeerB = R"({"peer_id":"b","display_name":"Bravo live","online":true})";
const std::string livePeerM = R"({"peer_id":"m","display_name":"Mike","online":true})";
const std::string rosterLine =
    R"({"kind":"peer_list","rendezvous_live":true,"peers":[)" + livePeerB + "," + livePeerM + "]}";
const std::string okReply = R"({"kind":"ok","message":"fine"})";
const std::string errorLine = R"({"kind":"error","message":"mesh is restarting"})";
const std::string membersLine = R"({"kind":"members","mesh_id":"M","members":[],"members_fp":"fp2"})";

PeerEntry remembered(std::string id, std::string name) {
    PeerEntry peer;
    peer.peerID = std::move(id);
    peer.displayName = std::move(name);
    return peer;
}

// A daemon on a real control socket that plays the scripts queued for it, one per connection,
// and takes requests without ever answering once the queue is empty.
class QueuedDaemon {
public:
    explicit QueuedDaemon(const fs::path& socketPath)
        : daemon_(socketPath, [this](std::size_t) { return next(); }) {}

    void answer(std::initializer_list<std::string> lines) {
        const std::lock_guard lock(mutex_);
        for (const auto& line : lines) {
            queue_.push_back(DaemonScript().handshake().reply(line));
        }
    }

    std::size_t connections() const { return daemon_.connectionsAccepted(); }

private:
    DaemonScript next() {
        const std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            return DaemonScript().handshake().readLine().silence();
        }
        auto script = std::move(queue_.front());
        queue_.pop_front();
        return script;
    }

    std::mutex mutex_;
    std::deque<DaemonScript> queue_;
    test::StandInDaemon daemon_;  // last: stops serving before the queue goes away
};

// The poll loop of the README: one daemon watched from the main executor. The cadence slows
// down for a healthy daemon nobody looks at; `delay.wake()` cuts the pause short. The
// references must outlive the loop; `publish` is taken by value, as a coroutine must.
asio::awaitable<void> pollLoop(MeshPoller& poller, const ControlQuerying& daemon, PollDelay& delay,
                               const bool& panelVisible, const bool& viewerOpen, const bool& stopping,
                               std::function<void(const DaemonHealth&)> publish) {
    PollPublication publication;
    while (!stopping) {
        const DaemonHealth health = co_await poller.step(daemon);
        if (publication.shouldPublish(health)) {
            publish(health);
        }
        co_await delay.wait(PollCadence::nanoseconds(panelVisible, viewerOpen, health));
    }
}

class MeshPollerTest : public ::testing::Test {
protected:
    // Runs one operation to completion on the main context.
    template <typename T>
    T run(asio::awaitable<T> operation) {
        std::optional<T> value;
        asio::co_spawn(main, std::move(operation), [&](std::exception_ptr failure, T result) {
            EXPECT_FALSE(failure);
            value.emplace(std::move(result));
        });
        runMain();
        if (!value) {
            throw std::runtime_error("operation did not finish");
        }
        return std::move(*value);
    }

    void run(asio::awaitable<void> operation) {
        bool finished = false;
        asio::co_spawn(main, std::move(operation), [&](std::exception_ptr failure) {
            EXPECT_FALSE(failure);
            finished = true;
        });
        runMain();
        EXPECT_TRUE(finished);
    }

    void runMain() {
        main.restart();
        main.run_for(bound);
    }

    void writeStateDatabase() {
        const std::string sql =
            "CREATE TABLE peers(peer_id TEXT PRIMARY KEY, display_name TEXT, last_seen INTEGER);"
            "INSERT INTO peers VALUES('z','Zulu',1),('P','This daemon',2),('b','Bravo stored',3),"
            "('a','Alpha',4),('n',NULL,5);";
        ASSERT_TRUE(ChildProcess::run({.executable = "/usr/bin/sqlite3", .arguments = {database.string(), sql}}).exitedWith(0));
    }

    test::TemporaryDirectory directory;
    fs::path socketPath = directory.path() / "control.sock";
    fs::path database = directory.path() / "state.db";
    asio::io_context main;
    // Long enough for a busy machine to answer; a silent daemon costs this much per query.
    ControlClient client{socketPath.string(), 1.0};
};

TEST_F(MeshPollerTest, CondensesPollsIntoHealth) {
    writeStateDatabase();
    QueuedDaemon daemon(socketPath);
    MeshPoller poller(main.get_executor(), 3, database);

    PeerEntry liveB = json::read<PeerEntry>(json::parse(livePeerB));
    PeerEntry liveM = json::read<PeerEntry>(json::parse(livePeerM));
    const struct {
        const char* name;
        std::vector<std::string> replies;  // one per connection; none left: the daemon stays silent
        DaemonHealth expected;
        std::int64_t failuresAfter;
    } polls[] = {
        {"live peers, then remembered ones not among them, in store order",
         {statusLine(1'000), rosterLine},
         DaemonHealth::healthy({statusOf(statusLine(1'000)),
                                {liveB, liveM, remembered("a", "Alpha"), remembered("z", "Zulu")}, true}),
         0},
        {"status answered by another kind", {okReply}, DaemonHealth::unconfirmed(), 1},
        {"roster query fails", {statusLine(2'000), errorLine}, DaemonHealth::unconfirmed(), 2},
        {"daemon silent: third failure in a row", {}, DaemonHealth::failing("timed out"), 3},
        {"daemon's own error", {errorLine}, DaemonHealth::failing("mesh is restarting"), 4},
        {"roster answered by another kind: remembered peers only",
         {statusLine(3'000), okReply},
         DaemonHealth::healthy({statusOf(statusLine(3'000)),
                                {remembered("a", "Alpha"), remembered("b", "Bravo stored"), remembered("z", "Zulu")},
                                false}),
         0},
        {"count started over", {okReply}, DaemonHealth::unconfirmed(), 1},
        {"daemon error, second failure", {errorLine}, DaemonHealth::unconfirmed(), 2},
        {"third failure", {okReply}, DaemonHealth::failing("unexpected status response"), 3},
    };
    for (const auto& poll : polls) {
        SCOPED_TRACE(poll.name);
        for (const auto& reply : poll.replies) {
            daemon.answer({reply});
        }
        EXPECT_EQ(run(poller.step(client)), poll.expected);
        EXPECT_EQ(run(poller.consecutiveFailures()), poll.failuresAfter);
    }
    run(poller.reset());
    EXPECT_EQ(run(poller.consecutiveFailures()), 0);
}

TEST_F(MeshPollerTest, WithoutStateDatabaseOnlyLivePeers) {
    writeStateDatabase();
    QueuedDaemon daemon(socketPath);
    MeshPoller poller(main.get_executor(), 2, std::nullopt);
    daemon.answer({statusLine(5), rosterLine});
    const auto health = run(poller.step(client));
    ASSERT_TRUE(health.snapshot());
    EXPECT_EQ(health.snapshot()->peers.size(), 2U);
    EXPECT_FALSE(health.snapshot()->peerRosterIsPartial());
}

// Answers from memory. Handing out the roster, it posts `onRoster` to the main executor, which
// can run there only while the rest of the step leaves that executor free.
class MemoryDaemon final : public ControlQuerying {
public:
    MemoryDaemon(asio::any_io_executor main, std::function<void()> onRoster)
        : main_(std::move(main)), onRoster_(std::move(onRoster)) {}

    asio::awaitable<ControlResponse> query(ControlRequest request) const override {
        if (std::holds_alternative<ControlRequest::Status>(request.value)) {
            co_return ControlResponse::decode(statusLine(1'000));
        }
        asio::post(main_, onRoster_);
        co_return ControlResponse::decode(rosterLine);
    }

private:
    asio::any_io_executor main_;
    std::function<void()> onRoster_;
};

// While alive, every SQLite connection of this process gets the SQL function held_read(), which
// waits until `release` is called (or a bound passes) and then yields 1. A view over it holds a
// read of the database inside SQLite for as long as a test needs.
class HeldRead {
public:
    HeldRead() {
        current = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&addFunction));
    }
    ~HeldRead() {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&addFunction));
        current = nullptr;
    }

    void release() {
        const std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Whether a held read was let go by `release` rather than by the bound.
    bool releasedWhileHeld() const { return releasedWhileHeld_; }

private:
    static int addFunction(sqlite3* database, char**, const sqlite3_api_routines*) {
        return sqlite3_create_function(database, "held_read", 0, SQLITE_UTF8, current, &hold, nullptr,
                                       nullptr);
    }
    static void hold(sqlite3_context* context, int, sqlite3_value**) {
        auto& self = *static_cast<HeldRead*>(sqlite3_user_data(context));
        std::unique_lock lock(self.mutex_);
        self.releasedWhileHeld_ = self.changed_.wait_for(lock, 5s, [&] { return self.released_; });
        sqlite3_result_int(context, 1);
    }

    // The entry point SQLite calls has no argument of ours; one HeldRead lives at a time.
    static inline HeldRead* current = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
    std::atomic<bool> releasedWhileHeld_ = false;
};

// The remembered-peer read can take long (a daemon's write lock; here a read held inside SQLite
// until the main executor has run a handler): the main executor must keep running meanwhile.
TEST_F(MeshPollerTest, RememberedPeerReadLeavesTheExecutorFree) {
    HeldRead held;
    ASSERT_TRUE(ChildProcess::run({.executable = "/usr/bin/sqlite3",
                                   .arguments = {database.string(),
                                                 "CREATE VIEW peers AS SELECT 'z' AS peer_id, "
                                                 "'Zulu' AS display_name WHERE held_read();"}})
                    .exitedWith(0));
    MemoryDaemon daemon(main.get_executor(), [&] { held.release(); });
    MeshPoller poller(main.get_executor(), 2, database);
    const auto health = run(poller.step(daemon));
    EXPECT_TRUE(held.releasedWhileHeld());
    ASSERT_TRUE(health.snapshot());
    EXPECT_EQ(health.snapshot()->peers.size(), 3U);  // two live, one remembered
}

TEST_F(MeshPollerTest, DaemonThatStopsAndComesBack) {
    MeshPoller poller(main.get_executor(), 2, directory.path() / "missing" / "state.db");
    std::optional<QueuedDaemon> daemon(std::in_place, socketPath);
    daemon->answer({statusLine(10), R"({"kind":"peer_list","peers":[]})"});
    EXPECT_EQ(run(poller.step(client)), DaemonHealth::healthy({statusOf(statusLine(10)), {}, false}));

    daemon.reset();  // gone: no socket any more
    EXPECT_EQ(run(poller.step(client)), DaemonHealth::unconfirmed());
    EXPECT_EQ(run(poller.step(client)), DaemonHealth::failing("daemon not responding"));

    daemon.emplace(socketPath);
    daemon->answer({statusLine(20), rosterLine});
    const auto back = run(poller.step(client));
    ASSERT_TRUE(back.snapshot());
    EXPECT_EQ(back.snapshot()->status, statusOf(statusLine(20)));
    EXPECT_EQ(run(poller.consecutiveFailures()), 0);
}

TEST_F(MeshPollerTest, MembersOnlyWhenTheFingerprintMoved) {
    QueuedDaemon daemon(socketPath);
    MeshPoller poller(main.get_executor(), 1, std::nullopt);
    const auto members = std::get<ControlResponse::Members>(ControlResponse::decode(membersLine).value).members;
    const struct {
        const char* name;
        std::optional<std::string> statusFP;
        std::optional<std::string> applied;
        std::optional<std::string> reply;  // absent: no query may be made
        std::optional<MembersInfo> expected;
    } cases[] = {
        {"already applied", "fp1", "fp1", std::nullopt, std::nullopt},
        {"moved", "fp2", "fp1", membersLine, members},
        {"nothing applied yet", "fp1", std::nullopt, membersLine, members},
        {"no fingerprint, nothing applied", std::nullopt, std::nullopt, membersLine, members},
        {"no fingerprint, empty applied", std::nullopt, "", membersLine, members},
        {"empty fingerprint equal to empty applied", "", "", membersLine, members},
        {"answered by another kind", "fp2", "fp1", okReply, std::nullopt},
        {"daemon error", "fp2", "fp1", errorLine, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto status = statusOf(statusLine(1));
        status.membersFP = c.statusFP;
        if (c.reply) {
            daemon.answer({*c.reply});
        }
        const auto before = daemon.connections();
        EXPECT_EQ(run(poller.membersIfChanged(client, status, c.applied)), c.expected);
        EXPECT_EQ(daemon.connections(), before + (c.reply ? 1 : 0));
    }
    // Failed membership queries are not failed polls.
    EXPECT_EQ(run(poller.consecutiveFailures()), 0);
}

TEST_F(MeshPollerTest, OverlappingStepsEachCountTheirOwnFailure) {
    QueuedDaemon daemon(socketPath);  // never answers: every step times out
    MeshPoller poller(main.get_executor(), 3, std::nullopt);
    constexpr int steps = 6;
    std::vector<DaemonHealth> results;
    std::mutex resultsMutex;
    for (int i = 0; i < steps; ++i) {
        asio::co_spawn(main, poller.step(client), [&](std::exception_ptr failure, DaemonHealth health) {
            EXPECT_FALSE(failure);
            const std::lock_guard lock(resultsMutex);
            results.push_back(std::move(health));
        });
    }
    // Two threads run the main context, so only the strand keeps the count consistent.
    std::thread second([&] { main.run_for(bound); });
    main.run_for(bound);
    second.join();

    ASSERT_EQ(results.size(), static_cast<std::size_t>(steps));
    EXPECT_EQ(std::count(results.begin(), results.end(), DaemonHealth::unconfirmed()), 2);
    EXPECT_EQ(std::count(results.begin(), results.end(), DaemonHealth::failing("timed out")), steps - 2);
    EXPECT_EQ(run(poller.consecutiveFailures()), steps);
}

TEST_F(MeshPollerTest, ResetRunsWhileAStepWaits) {
    QueuedDaemon daemon(socketPath);
    MeshPoller poller(main.get_executor(), 2, std::nullopt);
    daemon.answer({okReply});
    ASSERT_EQ(run(poller.step(client)), DaemonHealth::unconfirmed());  // one failure counted

    // The next step waits 1 s for a silent daemon; the reset lands in the middle of it.
    std::vector<std::string> order;
    std::optional<DaemonHealth> stepped;
    asio::co_spawn(main, poller.step(client), [&](std::exception_ptr, DaemonHealth health) {
        order.emplace_back("step");
        stepped = std::move(health);
    });
    asio::co_spawn(
        main,
        [&]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, 100ms);
            co_await timer.async_wait(asio::use_awaitable);
            co_await poller.reset();
            order.emplace_back("reset");
        },
        [](std::exception_ptr failure) { EXPECT_FALSE(failure); });
    runMain();

    EXPECT_EQ(order, (std::vector<std::string>{"reset", "step"}));
    // Without the reset this would have been the second failure in a row, reported as failing.
    EXPECT_EQ(stepped, DaemonHealth::unconfirmed());
    EXPECT_EQ(run(poller.consecutiveFailures()), 1);
}

TEST_F(MeshPollerTest, PollLoopPublishesChangesOnly) {
    QueuedDaemon daemon(socketPath);
    MeshPoller poller(main.get_executor(), 2, std::nullopt);
    PollDelay delay;
    daemon.answer({statusLine(1'000), rosterLine, statusLine(5'000), rosterLine});  // then silence

    const bool panelVisible = false;
    const bool viewerOpen = false;
    bool stopping = false;
    bool loopEnded = false;
    std::vector<DaemonHealth> published;
    asio::co_spawn(main,
                   pollLoop(poller, client, delay, panelVisible, viewerOpen, stopping,
                            [&](const DaemonHealth& health) {
                                published.push_back(health);
                                stopping = health.is<DaemonHealth::Failing>();
                            }),
                   [&](std::exception_ptr failure) {
                       EXPECT_FALSE(failure);
                       loopEnded = true;
                   });
    // The user keeps asking for fresh data, so no pause runs its full 2 or 12 seconds.
    asio::co_spawn(
        main,
        [&]() -> asio::awaitable<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor);
            while (!loopEnded) {
                timer.expires_after(10ms);
                co_await timer.async_wait(asio::use_awaitable);
                delay.wake();
            }
        },
        [](std::exception_ptr failure) { EXPECT_FALSE(failure); });
    runMain();

    EXPECT_TRUE(loopEnded);
    const PollSnapshot first{statusOf(statusLine(1'000)),
                             {json::read<PeerEntry>(json::parse(livePeerB)), json::read<PeerEntry>(json::parse(livePeerM))},
                             true};
    // The second healthy poll only advanced the uptime and was not published.
    EXPECT_EQ(published, (std::vector<DaemonHealth>{DaemonHealth::healthy(first), DaemonHealth::unconfirmed(),
                                                    DaemonHealth::failing("timed out")}));
}

}  // namespace
}  // namespace zendrova
