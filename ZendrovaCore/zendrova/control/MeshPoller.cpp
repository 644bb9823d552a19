/*
 * Polls a daemon through a client and counts the failed polls in a row. The public operations wrap
 * private coroutines in onStrand, which spawns them on the strand, so the count is touched there
 * alone. A step goes from the status query to the roster query to the optional database read, and
 * ends either in a healthy snapshot with the count back at zero or in countFailure. The membership
 * query runs beside this and leaves the count as it is.
 */
#include "zendrova/control/MeshPoller.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/KnownPeerStore.hpp"
#include "zendrova/platform/OwnThread.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zendrova {

MeshPoller::MeshPoller(const asio::any_io_executor& executor, std::int64_t failureThreshold,
                       std::optional<std::filesystem::path> peersDatabase)
    : strand_(asio::make_strand(executor)),
      failureThreshold_(failureThreshold),
      peersDatabase_(std::move(peersDatabase)) {}

// Runs the operation on the strand and resumes the caller on its own executor.
template <typename T>
asio::awaitable<T> MeshPoller::onStrand(asio::awaitable<T> operation) {
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    auto spawned = asio::co_spawn(strand_, std::move(operation), asio::use_awaitable);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(spawned);
    } else {
        auto value = co_await std::move(spawned);
        co_return value;
    }
}

asio::awaitable<DaemonHealth> MeshPoller::step(const ControlQuerying& client) {
    return onStrand(stepOnStrand(client));
}

asio::awaitable<std::optional<MembersInfo>> MeshPoller::membersIfChanged(
    const ControlQuerying& client, StatusInfo status, std::optional<std::string> appliedFingerprint) {
    // The coroutine takes the status and the fingerprint by value, so its frame owns them while it
    // waits; the client is only referenced.
    return onStrand(membersOnStrand(client, std::move(status), std::move(appliedFingerprint)));
}

asio::awaitable<void> MeshPoller::reset() { return onStrand(resetOnStrand()); }

asio::awaitable<std::int64_t> MeshPoller::consecutiveFailures() { return onStrand(failuresOnStrand()); }

asio::awaitable<void> MeshPoller::resetOnStrand() {
    // A step still waiting at this moment can fail afterwards and bring the count to 1.
    consecutiveFailures_ = 0;
    co_return;
}

asio::awaitable<std::int64_t> MeshPoller::failuresOnStrand() { co_return consecutiveFailures_; }

asio::awaitable<DaemonHealth> MeshPoller::stepOnStrand(const ControlQuerying& client) {
    std::string failure;
    try {
        auto statusQuery = client.query(ControlRequest::Status{});
        const auto statusReply = co_await std::move(statusQuery);
        const auto* status = std::get_if<ControlResponse::Status>(&statusReply.value);
        // A reply of the wrong kind fails the poll here, while a wrong kind of roster reply below
        // merely leaves the live peers empty and the flag false.
        if (status == nullptr) {
            co_return countFailure(std::string(unexpectedStatusMessage));
        }
        auto rosterQuery = client.query(ControlRequest::ListPeers{});
        auto rosterReply = co_await std::move(rosterQuery);

        PollSnapshot snapshot{status->status, {}, false};
        if (auto* roster = std::get_if<ControlResponse::PeerList>(&rosterReply.value)) {
            snapshot.peers = std::move(roster->peers);
            snapshot.rendezvousLive = roster->rendezvousLive;
        }
        if (peersDatabase_) {
            // SQLite may wait on a daemon's write lock: read on a thread of its own, as the
            // queries do, so the executor under the strand is never blocked.
            auto read = onOwnThread(
                [database = *peersDatabase_] { return KnownPeerStore::peers(database); });
            appendRememberedPeers(snapshot, co_await std::move(read));
        }
        // Cleared only after the last await, so a poll that throws on the way keeps the earlier
        // failures counted.
        consecutiveFailures_ = 0;
        co_return DaemonHealth::healthy(std::move(snapshot));
    } catch (const ControlError& error) {
        failure = error.summary();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_return countFailure(std::move(failure));
}

asio::awaitable<std::optional<MembersInfo>> MeshPoller::membersOnStrand(
    const ControlQuerying& client, StatusInfo status, std::optional<std::string> appliedFingerprint) {
    const auto& current = status.membersFP;
    // An absent or empty fingerprint proves nothing, so the list is fetched then even if both
    // sides are equal.
    if (current && !current->empty() && appliedFingerprint == current) {
        co_return std::nullopt;
    }
    try {
        auto membersQuery = client.query(ControlRequest::Members{});
        auto reply = co_await std::move(membersQuery);
        if (auto* members = std::get_if<ControlResponse::Members>(&reply.value)) {
            co_return std::move(members->members);
        }
    } catch (const std::exception&) {
        // Nothing: the next poll asks again.
    }
    co_return std::nullopt;
}

void MeshPoller::appendRememberedPeers(PollSnapshot& snapshot,
                                       std::vector<PeerEntry> rememberedPeers) {
    // Holds copies of the ids, since growing snapshot.peers may move its entries. With the daemon
    // A, a roster of B and remembered A, B and C, only C is appended.
    std::unordered_set<std::string> known;
    if (snapshot.status) {
        known.insert(snapshot.status->peerID);  // the daemon itself
    }
    for (const auto& peer : snapshot.peers) {
        known.insert(peer.peerID);
    }
    for (auto& remembered : rememberedPeers) {
        if (!known.contains(remembered.peerID)) {
            snapshot.peers.push_back(std::move(remembered));
        }
    }
}

DaemonHealth MeshPoller::countFailure(std::string message) {
    ++consecutiveFailures_;
    // With a threshold of 3, failures 1 and 2 give unconfirmed and drop their message; the third
    // gives failing with its own.
    if (consecutiveFailures_ < failureThreshold_) {
        return DaemonHealth::unconfirmed();
    }
    return DaemonHealth::failing(std::move(message));
}

}  // namespace zendrova
