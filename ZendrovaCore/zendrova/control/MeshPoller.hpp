#pragma once

// Watches one daemon: each step asks for its status and peer roster, merges in the peers the
// daemon remembers on disk, and condenses the outcome and the run of failures into a health.

#include "zendrova/control/ControlQuerying.hpp"
#include "zendrova/control/DaemonHealth.hpp"
#include "zendrova/control/MembersInfo.hpp"
#include "zendrova/control/StatusInfo.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/strand.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// A serialised object: its operations run on its own strand, never two at the same moment,
/// but re-entrant while one waits for the daemon (a second step or a reset may run then).
/// Each update of the failure count happens without a wait in between, so overlapping steps
/// each count their own failure. Blocking work (the queries, the read of remembered peers) runs
/// on threads of its own, never on the executor. Callers await the operations from any
/// executor; the client and the poller must outlive each call.
class MeshPoller {
public:
    /// The status query was answered with another kind of reply.
    static constexpr std::string_view unexpectedStatusMessage = "unexpected status response";

    /// `peersDatabase` is the instance's state database, whose remembered peers join the roster.
    MeshPoller(const asio::any_io_executor& executor, std::int64_t failureThreshold,
               std::optional<std::filesystem::path> peersDatabase);

    MeshPoller(const MeshPoller&) = delete;
    MeshPoller& operator=(const MeshPoller&) = delete;

    /// One poll. Never fails: healthy with the snapshot, or, once `failureThreshold` polls in a
    /// row have failed, failing with the latest failure's message; unconfirmed before that.
    asio::awaitable<DaemonHealth> step(const ControlQuerying& client);

    /// The membership list, unless the one already applied has the daemon's current non-empty
    /// fingerprint. Nothing on any failure; the failure count is left alone.
    asio::awaitable<std::optional<MembersInfo>> membersIfChanged(const ControlQuerying& client, StatusInfo status,
                                                                 std::optional<std::string> appliedFingerprint);

    /// Forgets the failures counted so far.
    asio::awaitable<void> reset();

    /// Failed polls since the last success or reset, read on the strand.
    asio::awaitable<std::int64_t> consecutiveFailures();

    /// How many failed polls in a row make the daemon failing.
    std::int64_t failureThreshold() const { return failureThreshold_; }
    /// The state database whose remembered peers join the roster, if any.
    const std::optional<std::filesystem::path>& peersDatabase() const { return peersDatabase_; }
    /// The strand the poller's operations run on.
    const asio::strand<asio::any_io_executor>& executor() const { return strand_; }

private:
    template <typename T>
    asio::awaitable<T> onStrand(asio::awaitable<T> operation);

    asio::awaitable<DaemonHealth> stepOnStrand(const ControlQuerying& client);
    asio::awaitable<std::optional<MembersInfo>> membersOnStrand(const ControlQuerying& client, StatusInfo status,
                                                                std::optional<std::string> appliedFingerprint);
    asio::awaitable<void> resetOnStrand();
    asio::awaitable<std::int64_t> failuresOnStrand();
    static void appendRememberedPeers(PollSnapshot& snapshot,
                                      std::vector<PeerEntry> rememberedPeers);
    DaemonHealth countFailure(std::string message);

    asio::strand<asio::any_io_executor> strand_;
    const std::int64_t failureThreshold_;
    const std::optional<std::filesystem::path> peersDatabase_;
    std::int64_t consecutiveFailures_ = 0;  ///< touched only on the strand
};

}  // namespace zendrova
