/*
 * Exercises log rotation and tailing against real files, with a temporary directory for each test.
 * Opening a log moves the existing file to its rotated name and hands back a write-only descriptor
 * on an empty new one, so the tests write through the descriptor and read both files back by path.
 * A rotation or directory creation that fails raises fs::filesystem_error, whereas tailing answers
 * a missing file, a directory, a FIFO or a device with an empty string.
 */
#include "zendrova/control/DaemonLog.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace zendrova {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TemporaryDirectory;
using test::writeFile;

void writeAll(const UniqueFd& log, std::string_view text) {
    ASSERT_EQ(::write(log.get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

mode_t permissionsOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

// The umask belongs to the whole process, so the destructor puts the old one back however the
// scope is left; otherwise later tests would create their files under this mask.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST(DaemonLog, KeepsExactlyOnePreviousRun) {
    TemporaryDirectory directory;
    const auto at = directory.path() / "logs" / "nested" / "work.log";
    const auto rotated = directory.path() / "logs" / "nested" / "work.log.1";
    EXPECT_EQ(DaemonLog::rotatedLocation(at), rotated);

    // Three runs are the fewest that show a log being dropped: the second opening rotates the
    // first run, and the third replaces it with the second.
    for (const char* run : {"first run\n", "second run\n", "third run\n"}) {
        const auto log = DaemonLog::openRotating(at);
        ASSERT_TRUE(log.valid());
        EXPECT_EQ(readFile(at), "");
        writeAll(log, run);
    }
    EXPECT_EQ(readFile(at), "third run\n");
    EXPECT_EQ(readFile(rotated), "second run\n");
    EXPECT_FALSE(fs::exists(directory.path() / "logs" / "nested" / "work.log.1.1"));
    EXPECT_EQ(std::distance(fs::directory_iterator(at.parent_path()), fs::directory_iterator()), 2);
}

TEST(DaemonLog, NewLogIsTheOwnersAloneWhateverTheUmask) {
    TemporaryDirectory directory;
    const auto at = directory.path() / "work.log";
    writeFile(at, "old");
    ::chmod(at.c_str(), 0644);
    // Mask 0277 takes away the owner's write bit: 0600 requested at creation alone would end as
    // 0400, so the mode has to be set apart from that.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        const ScopedUmask scoped(mask);
        const auto log = DaemonLog::openRotating(at);
        EXPECT_EQ(permissionsOf(at), 0600U) << "umask " << mask;
        EXPECT_EQ(::fcntl(log.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
        EXPECT_EQ(::fcntl(log.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
    }
}

TEST(DaemonLog, FailedRotationRaisesAndLeavesTheLog) {
    TemporaryDirectory directory;
    const auto at = directory.path() / "work.log";
    writeFile(at, "current");
    // A non-empty directory under the rotated name cannot be removed.
    fs::create_directories(DaemonLog::rotatedLocation(at) / "occupied");
    EXPECT_THROW(DaemonLog::openRotating(at), fs::filesystem_error);
    EXPECT_EQ(readFile(at), "current");
    EXPECT_TRUE(fs::is_directory(DaemonLog::rotatedLocation(at) / "occupied"));
}

TEST(DaemonLog, DirectoryThatCannotBeCreatedRaises) {
    TemporaryDirectory directory;
    writeFile(directory.path() / "plain", "a file, not a directory");
    EXPECT_THROW(DaemonLog::openRotating(directory.path() / "plain" / "work.log"), fs::filesystem_error);
}

TEST(DaemonLog, TailsTheEndAsTrimmedText) {
    TemporaryDirectory directory;
    const auto at = directory.path() / "work.log";
    writeFile(at, "\n  ten bytes\n");  // 13 bytes: the text is ten of them
    // The literal is split because the hex escape would take the following c and d as further
    // digits. The last four bytes are A9, c, d and the newline: the lone A9 turns into U+FFFD and
    // the newline is trimmed.
    writeFile(directory.path() / "cut.log", "ab\xC3\xA9" "cd\n");  // the é is cut by a 4-byte tail
    writeFile(directory.path() / "spaces.log", "\xE2\x80\xA8\xC2\xA0 line one\nline two \xC2\x85\n\t");
    ::mkfifo((directory.path() / "fifo").c_str(), 0600);
    // A blocking open of a FIFO for reading waits for a writer, and /dev/zero would supply 100 NUL
    // bytes, so neither may be read like a log.
    const struct {
        const char* name;
        fs::path at;
        std::int64_t maxBytes;
        std::string expected;
    } cases[] = {
        {"zero bytes", at, 0, ""},
        {"negative", at, -5, ""},
        {"whole file", at, 100, "ten bytes"},
        {"largest limit", at, std::numeric_limits<std::int64_t>::max(), "ten bytes"},
        {"end only", at, 6, "bytes"},
        {"cut character", directory.path() / "cut.log", 4, "\xEF\xBF\xBD" "cd"},
        {"Unicode white space", directory.path() / "spaces.log", 100, "line one\nline two"},
        {"missing file", directory.path() / "missing.log", 100, ""},
        {"directory", directory.path(), 100, ""},
        {"FIFO", directory.path() / "fifo", 100, ""},
        {"device without end", "/dev/zero", 100, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaemonLog::tail(c.at, c.maxBytes), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace zendrova
