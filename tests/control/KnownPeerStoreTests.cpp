/*
 * Checks reading remembered peers straight from the daemon's SQLite file, which another process
 * may be writing at the time. Each test builds a database through its own connection and then
 * reads it by path. The reader reports no errors: a missing, foreign, locked or oddly named
 * database gives an empty list, so several tests also show that the same file yields its rows once
 * the obstacle is gone.
 */
#include "zendrova/control/KnownPeerStore.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

namespace zendrova {
namespace {

// A database connection of the kind the daemon holds, for writing fixtures.
class Writer {
public:
    explicit Writer(const std::filesystem::path& path) {
        sqlite3* opened = nullptr;
        const int result = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        // SQLite can hand back a connection even when opening fails. Taking ownership before the
        // result is checked means that the throw below still closes it.
        database_.reset(opened);
        if (result != SQLITE_OK) {
            throw std::runtime_error("cannot open fixture database");
        }
    }
    void run(const std::string& sql) {
        char* message = nullptr;
        if (sqlite3_exec(database_.get(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            // The text is copied first because the message is SQLite's memory and is freed before
            // the throw.
            const std::string text = message == nullptr ? "?" : message;
            sqlite3_free(message);
            throw std::runtime_error("fixture SQL failed: " + text);
        }
    }

private:
    struct Close {
        void operator()(sqlite3* d) const { sqlite3_close(d); }
    };
    std::unique_ptr<sqlite3, Close> database_;
};

std::vector<std::pair<std::string, std::string>> idsAndNames(const std::vector<PeerEntry>& peers) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& peer : peers) {
        out.emplace_back(peer.peerID, peer.displayName);
    }
    return out;
}

class KnownPeerStoreTest : public ::testing::Test {
protected:
    test::TemporaryDirectory directory;
    // Built from the directory's path, so it must stay declared after it.
    std::filesystem::path database = directory.path() / "state.db";
};

TEST_F(KnownPeerStoreTest, MissingDatabaseIsEmptyAndNotCreated) {
    EXPECT_TRUE(KnownPeerStore::peers(database).empty());
    EXPECT_FALSE(std::filesystem::exists(database));
}

TEST_F(KnownPeerStoreTest, NotADatabaseOrNoPeersTableIsEmpty) {
    test::writeFile(database, "this is not SQLite");
    EXPECT_TRUE(KnownPeerStore::peers(database).empty());
    std::filesystem::remove(database);
    // The unnamed writer is closed at the end of the statement, so no other connection is open
    // during the read.
    Writer(database).run("CREATE TABLE other (peer_id TEXT, display_name TEXT); INSERT INTO other VALUES ('a','b');");
    EXPECT_TRUE(KnownPeerStore::peers(database).empty());
}

TEST_F(KnownPeerStoreTest, ReadsRowsInIdOrderSkippingNulls) {
    Writer(database).run(
        "CREATE TABLE peers (peer_id TEXT, display_name TEXT, last_seen INTEGER);"
        "INSERT INTO peers VALUES ('c', 'Carol''s Mac', 3), ('a', 'Alice', 1), ('b', NULL, 2),"
        " (NULL, 'Nobody', 0), ('B', 'Upper', 5), ('d', '', 4), ('e', x'4869ff', 6);");
    const auto peers = KnownPeerStore::peers(database);
    // Ids sort by byte value, which puts "B" before "a". A NULL id or name drops the row, while
    // the empty name of "d" is kept. The blob 4869ff is "Hi" and a byte that is not UTF-8, read as
    // U+FFFD.
    EXPECT_EQ(idsAndNames(peers), (std::vector<std::pair<std::string, std::string>>{
                                      {"B", "Upper"}, {"a", "Alice"}, {"c", "Carol's Mac"}, {"d", ""},
                                      {"e", "Hi\xEF\xBF\xBD"}}));
    // Comparing a whole entry shows that the other fields keep their defaults; the last_seen
    // column does not reach them.
    PeerEntry offline;
    offline.peerID = "a";
    offline.displayName = "Alice";
    EXPECT_EQ(peers.at(1), offline);
}

TEST_F(KnownPeerStoreTest, ReadsWhileTheDaemonKeepsItOpenInWalMode) {
    // The connection must stay open: closing the last one would move the row from the write-ahead
    // log into the main file, and the read would no longer depend on the log.
    Writer daemon(database);
    daemon.run("PRAGMA journal_mode=WAL; CREATE TABLE peers (peer_id TEXT, display_name TEXT);"
               "INSERT INTO peers VALUES ('a', 'Alice');");
    EXPECT_EQ(idsAndNames(KnownPeerStore::peers(database)),
              (std::vector<std::pair<std::string, std::string>>{{"a", "Alice"}}));
}

TEST_F(KnownPeerStoreTest, WriterHoldingTheLockGivesEmptyList) {
    Writer daemon(database);
    daemon.run("CREATE TABLE peers (peer_id TEXT, display_name TEXT); INSERT INTO peers VALUES ('a', 'Alice');");
    // An exclusive transaction shuts out readers only outside WAL mode, so this fixture leaves the
    // journal mode alone. Even the committed row for Alice is out of reach until the commit.
    daemon.run("BEGIN EXCLUSIVE; INSERT INTO peers VALUES ('b', 'Bob');");
    EXPECT_TRUE(KnownPeerStore::peers(database).empty());
    daemon.run("COMMIT;");
    EXPECT_EQ(KnownPeerStore::peers(database).size(), 2u);
}

// SQLite opens the database and its side files by name and would wait on a FIFO for a writer
// forever; anything but a regular file at any of them reads as no peers, at once.
TEST_F(KnownPeerStoreTest, FifoAtTheDatabaseOrASideFileReadsAsNoneWithoutBlocking) {
    for (const std::string suffix : {"", "-journal", "-wal", "-shm"}) {
        SCOPED_TRACE("state.db" + suffix);
        const test::TemporaryDirectory fresh;
        const std::filesystem::path at = fresh.path() / "state.db";
        if (!suffix.empty()) {
            // The write-ahead log and its index are read only in WAL mode.
            const bool wal = suffix != "-journal";
            // Closing this last connection removes the -wal and -shm files, which frees the name
            // for mkfifo, while the database file itself stays marked as WAL.
            Writer(at).run(std::string(wal ? "PRAGMA journal_mode=WAL;" : "") +
                           "CREATE TABLE peers (peer_id TEXT, display_name TEXT);"
                           "INSERT INTO peers VALUES ('a', 'Alice');");
        }
        const std::filesystem::path fifo = at.string() + suffix;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // Starts with one entry, so an empty list afterwards proves that the read returned and was
        // assigned.
        std::vector<PeerEntry> peers(1);
        EXPECT_TRUE(test::finishesWithoutAWriter(fifo, [&] { peers = KnownPeerStore::peers(at); }));
        EXPECT_TRUE(peers.empty());
    }
}

// A C API reads the name only up to a NUL byte, which would read another database than the one
// named.
TEST_F(KnownPeerStoreTest, NameWithANulByteReadsAsNone) {
    Writer(database).run("CREATE TABLE peers (peer_id TEXT, display_name TEXT);"
                         "INSERT INTO peers VALUES ('a', 'Alice');");
    // The length is given because the literal would otherwise end at its leading NUL: one NUL and
    // the six characters of ".other" make 7.
    EXPECT_TRUE(KnownPeerStore::peers(database.string() + std::string("\0.other", 7)).empty());
    EXPECT_EQ(KnownPeerStore::peers(database).size(), 1u);
}

}  // namespace
}  // namespace zendrova
