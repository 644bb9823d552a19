#include "zendrova/control/KnownPeerStore.hpp"

#include "zendrova/common/UTF8.hpp"
#include "zendrova/platform/PathNames.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

namespace zendrova {

namespace {

constexpr const char* knownPeersQuery = "SELECT peer_id, display_name FROM peers ORDER BY peer_id";

struct CloseDatabase {
    void operator()(sqlite3* database) const { sqlite3_close(database); }
};
struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// SQLite opens the database and its side files by name, blocking: a FIFO there would hold the
// read until someone writes to it. Only a regular database, with side files that are regular or
// absent, is read; the name goes to a C API whole, so it must hold no NUL byte.
bool onlyRegularFiles(const std::filesystem::path& at) {
    if (holdsNulByte(at)) {
        return false;
    }
    const std::string& name = at.native();
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        if (::stat((name + suffix).c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
            return false;
        }
    }
    return true;
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    return utf8::repaired(std::string_view(text == nullptr ? "" : text, text == nullptr ? 0 : size));
}

}  // namespace

std::vector<PeerEntry> KnownPeerStore::peers(const std::filesystem::path& at) {
    if (!onlyRegularFiles(at)) {
        return {};
    }
    sqlite3* opened = nullptr;
    const int openResult = sqlite3_open_v2(at.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    // The handle is closed on every path, also when the open itself failed.
    const std::unique_ptr<sqlite3, CloseDatabase> database(opened);
    if (openResult != SQLITE_OK) {
        return {};
    }
    sqlite3_busy_timeout(database.get(), busyTimeoutMs);

    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(database.get(), knownPeersQuery, -1, &prepared, nullptr) != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return {};
    }
    const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(prepared);

    std::vector<PeerEntry> peers;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL ||
            sqlite3_column_type(statement.get(), 1) == SQLITE_NULL) {
            continue;
        }
        PeerEntry peer;
        peer.peerID = columnText(statement.get(), 0);
        peer.displayName = columnText(statement.get(), 1);
        peers.push_back(std::move(peer));
    }
    // A read a writer cut short is thrown away whole rather than shown in part.
    if (step != SQLITE_DONE) {
        return {};
    }
    return peers;
}

}  // namespace zendrova
