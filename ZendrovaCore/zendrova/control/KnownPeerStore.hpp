#pragma once

#include "zendrova/control/PeerEntry.hpp"

#include <filesystem>
#include <vector>

namespace zendrova {

/// The peers an instance's daemon has ever known, read straight from its state database,
/// also while the daemon runs. Only ever reads.
/// Each call opens the database read-only on a connection of its own, so calls may run in
/// several threads at once.
struct KnownPeerStore {
    /// How long, in milliseconds, a read waits for a writer holding the database lock.
    static constexpr int busyTimeoutMs = 50;

    /// Every peer with both an id and a name, ordered by id as the database sorts text, each
    /// at the values of a peer that is not connected. Never fails: a missing or unreadable
    /// database, a missing table or a read cut short by a writer give an empty list (never a
    /// partial one).
    static std::vector<PeerEntry> peers(const std::filesystem::path& at);
};

}  // namespace zendrova
