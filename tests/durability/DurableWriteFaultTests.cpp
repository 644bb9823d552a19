// Every durable write of the library, run once for each of its file-system calls with that call
// failing (EIO, ENOSPC, EDQUOT, EINTR, a short transfer) or the process ending there, until the
// write completes without reaching the call. After each run the files must hold either the old or
// the new contents (bytes, mode and links alike), a failure must have been reported exactly when
// the old contents remain, no temporary file may be left behind by a reported failure, the locks
// must be free and no descriptor leaked, and the next write must succeed and leave no temporary
// file (not even one a killed writer left).

#include "zendrova/configuration/ConfigurationJson.hpp"
#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/DesktopHostSettings.hpp"
#include "zendrova/configuration/SettingsStore.hpp"
#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/control/DaemonLog.hpp"
#include "support/TestSupport.hpp"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace zendrova {
namespace {

namespace fs = std::filesystem;

// --- What a tree of files holds ----------------------------------------------------------------

struct FileState {
    std::string linkTarget;  // the text of a symbolic link; empty for a regular file
    std::string bytes;
    mode_t mode = 0;
    bool operator==(const FileState&) const = default;
};

// Regular files and links by path relative to the root. Directories and lock files are left out
// (locks are created on the way and never read), and so are the writers' temporary files, which
// are looked at on their own.
using TreeState = std::map<std::string, FileState>;

struct Tree {
    TreeState files;
    std::vector<std::string> temporaries;
};

bool isWritersTemporary(const std::string& name) {
    static const std::regex form(R"(\..+\.[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\.tmp)");
    return std::regex_match(name, form);
}

Tree look(const fs::path& root) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const auto relative = fs::relative(entry.path(), root).string();
        const auto name = entry.path().filename().string();
        if (isWritersTemporary(name)) {
            tree.temporaries.push_back(relative);
        } else if (entry.is_symlink()) {
            tree.files[relative] = {fs::read_symlink(entry.path()).string(), {}, 0};
        } else if (entry.is_regular_file() && !name.ends_with(".lock")) {
            struct stat info {};
            ::lstat(entry.path().c_str(), &info);
            tree.files[relative] = {{}, test::readFile(entry.path()), info.st_mode & 07777};
        }
    }
    return tree;
}

std::string describe(const TreeState& state) {
    std::ostringstream out;
    for (const auto& [path, file] : state) {
        out << "\n    " << path;
        if (!file.linkTarget.empty()) {
            out << " -> " << file.linkTarget;
        } else {
            out << " (" << std::oct << file.mode << std::dec << ", " << file.bytes.size() << " bytes: "
                << file.bytes.substr(0, 48) << ")";
        }
    }
    return out.str();
}

// --- The writes --------------------------------------------------------------------------------

using Step = std::function<void(const fs::path& root)>;
using Variants = std::function<std::vector<TreeState>(const TreeState& old, const TreeState& fresh)>;

struct DurableWrite {
    std::string name;
    Step seed;       // lays out the old state
    Step run;        // the write under test
    Step next = {};  // the next write; the same one again when empty
    std::vector<std::string> locks = {};  // lock files (relative) that must be free afterwards
    // States besides the old and the new one that lose nothing, with the outcome that goes with them.
    Variants afterFailure = {};
    Variants afterSuccess = {};
    bool repeatable = true;  // running it again on the new state keeps the new state
};

const fs::path configRelative = "home/.zendrova/config.toml";
const fs::path storeRelative = "app/work";
const fs::path logRelative = "logs/daemon.log";

constexpr std::string_view seedConfiguration = R"(# shared with the daemon and the user's editor
[[peer]]
name = "work"
mesh_id = "mesh-1"
rendezvous_endpoints = ["zendrova://rv.example"]
password = "old-secret"

[[peer]]
name = "home"
mesh_id = "mesh-2"
rendezvous_endpoints = ["zendrova://rv.example"]
password = "home-secret"
)";

void writePrivate(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    test::writeFile(path, bytes);
    ::chmod(path.c_str(), 0600);
}

void plantLink(const fs::path& at, const fs::path& target) {
    fs::create_directories(at.parent_path());
    fs::create_symlink(target, at);
}

void seedPlainConfiguration(const fs::path& root) { writePrivate(root / configRelative, seedConfiguration); }

// config.toml is a link into the user's dotfiles; the write must land in the file it names.
void seedLinkedConfiguration(const fs::path& root) {
    writePrivate(root / "dotfiles" / "mesh.toml", seedConfiguration);
    plantLink(root / configRelative, "../../dotfiles/mesh.toml");
}

PeerSettings settingsFor(const std::string& instance, const std::string& displayName) {
    PeerSettings settings(instance);
    settings.displayName = displayName;
    settings.rendezvousEndpoints = {"rv.example"};
    return settings;
}

ConfigFile configAt(const fs::path& root, const std::string& instance) { return {root / configRelative, instance}; }

void renameWork(const fs::path& root) { configAt(root, "work").write(settingsFor("work", "Renamed"), "new-secret"); }

const std::vector<std::string> instanceFiles = {"identity.key",      "noise_static.key", "state.db",
                                                "state.db-wal",      "members.bin",      "members.bin.corrupt-1",
                                                ".members.bin.7.tmp", "notes.txt"};

void seedInstanceState(const fs::path& root) {
    seedPlainConfiguration(root);
    for (const auto& name : instanceFiles) {
        writePrivate(root / configRelative.parent_path() / "peer" / "work" / name, name);
    }
}

SettingsStore storeAt(const fs::path& root) { return {root / storeRelative}; }

std::string settingsJSON(const std::string& displayName) {
    return json::compact(toJSON(settingsFor("work", displayName)));
}

// The new state with any of the files the write deletes still there: deleting them is best effort
// once the configuration no longer names the instance, and the next removal finishes the job.
std::vector<TreeState> deletionsLeft(const TreeState& old, const TreeState& fresh) {
    std::vector<TreeState> states{fresh};
    for (const auto& [path, file] : old) {
        if (fresh.contains(path)) {
            continue;
        }
        const auto count = states.size();
        for (std::size_t i = 0; i < count; ++i) {
            auto state = states[i];
            state[path] = file;
            states.push_back(std::move(state));
        }
    }
    return states;
}

// The previous log moved aside and no new one yet.
std::vector<TreeState> rotatedWithoutNewLog(const TreeState&, const TreeState& fresh) {
    auto state = fresh;
    state.erase(logRelative.string());
    return {state};
}

const std::string configLock = configRelative.string() + ".lock";
std::string instanceLock(const std::string& instance) {
    return (configRelative.parent_path() / "peer" / instance / "instance.lock").string();
}

std::vector<DurableWrite> durableWrites() {
    return {
        {.name = "ConfigurationWrite",
         .seed = seedPlainConfiguration,
         .run = renameWork,
         .locks = {configLock}},
        {.name = "ConfigurationWriteThroughLink",
         .seed = seedLinkedConfiguration,
         .run = renameWork,
         .locks = {configLock}},
        {.name = "InstanceCreation",
         .seed =
             [](const fs::path& root) {
                 seedLinkedConfiguration(root);
                 // A member list makes the created block one that later writes may rewrite.
                 writePrivate(root / configRelative.parent_path() / "peer" / "lab" / "members.bin", "m");
             },
         .run =
             [](const fs::path& root) {
                 configAt(root, "lab").writeWithReceipt(settingsFor("lab", "Lab"), "lab-secret", std::nullopt,
                                                        ConfigMembershipIntent::create);
             },
         .next = [](const fs::path& root) { configAt(root, "lab").write(settingsFor("lab", "Lab"), "lab-secret"); },
         .locks = {configLock, instanceLock("lab")}},
        {.name = "InstanceRemovalWithPurge",
         .seed = seedInstanceState,
         .run = [](const fs::path& root) { configAt(root, "work").writeRemoving(0); },
         .locks = {configLock, instanceLock("work")},
         .afterSuccess = deletionsLeft},
        {.name = "DesktopOption",
         .seed = seedLinkedConfiguration,
         .run = [](const fs::path& root) { ConfigFile::writeDesktopHost({.virtualDisplay = true}, root / configRelative); },
         .locks = {configLock}},
        {.name = "PeerSettings",
         .seed = [](const fs::path& root) { writePrivate(root / storeRelative / SettingsStore::settingsFile, settingsJSON("Old")); },
         .run = [](const fs::path& root) { storeAt(root).saveSettings(settingsFor("work", "Renamed")); }},
        {.name = "LaunchedSnapshotThroughLink",
         .seed =
             [](const fs::path& root) {
                 writePrivate(root / "snapshots" / "work", "old snapshot");
                 plantLink(root / storeRelative / SettingsStore::snapshotFile, "../../snapshots/work");
             },
         .run = [](const fs::path& root) { storeAt(root).saveSnapshot("new snapshot"); }},
        {.name = "StoppedByUserSet",
         .seed = [](const fs::path& root) { fs::create_directories(root / storeRelative); },
         .run = [](const fs::path& root) { storeAt(root).setStoppedByUser(true); }},
        {.name = "StoppedByUserCleared",
         .seed = [](const fs::path& root) { writePrivate(root / storeRelative / SettingsStore::stoppedByUserFile, ""); },
         .run = [](const fs::path& root) { storeAt(root).setStoppedByUser(false); }},
        {.name = "PeerOrder",
         .seed = [](const fs::path& root) { writePrivate(root / storeRelative / SettingsStore::peerOrderFile, R"(["a","b"])"); },
         .run = [](const fs::path& root) { storeAt(root).savePeerOrder({"b", "a", "c"}); }},
        {.name = "DaemonLogRotation",
         .seed =
             [](const fs::path& root) {
                 writePrivate(root / logRelative, "second run\n");
                 writePrivate(DaemonLog::rotatedLocation(root / logRelative), "first run\n");
             },
         .run = [](const fs::path& root) { DaemonLog::openRotating(root / logRelative); },
         .afterFailure = rotatedWithoutNewLog,
         .repeatable = false},
    };
}

// --- One write with one fault ------------------------------------------------------------------

struct FaultLibrary {
    int (*arm)() = nullptr;
    long (*disarm)() = nullptr;
    const char* (*callName)() = nullptr;
    const char* (*callNameAt)(long) = nullptr;

    static FaultLibrary find() {
        FaultLibrary library;
        library.arm = reinterpret_cast<int (*)()>(::dlsym(RTLD_DEFAULT, "zendrova_fault_arm"));
        library.disarm = reinterpret_cast<long (*)()>(::dlsym(RTLD_DEFAULT, "zendrova_fault_disarm"));
        library.callName = reinterpret_cast<const char* (*)()>(::dlsym(RTLD_DEFAULT, "zendrova_fault_call_name"));
        library.callNameAt =
            reinterpret_cast<const char* (*)(long)>(::dlsym(RTLD_DEFAULT, "zendrova_fault_call_name_at"));
        return library;
    }
    bool loaded() const { return arm && disarm && callName && callNameAt; }
};

enum class Outcome { succeeded, failed, killed };

struct FaultedRun {
    Outcome outcome = Outcome::killed;
    long calls = 0;  // file-system calls the write made
    std::string call;  // the one the fault hit
    std::string error;
    bool locksFree = true;
    bool descriptorsClosed = true;
};

constexpr int killedStatus = 77;  // the fault library's exit status

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

bool lockIsFree(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return true;  // never created
    }
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Runs the write in a child process with the fault at call `at`.
FaultedRun runWithFault(const FaultLibrary& library, const DurableWrite& write, const fs::path& root,
                        const std::string& action, long at) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const auto descriptors = openDescriptors();
        ::setenv("ZENDROVA_FAULT_AT", std::to_string(at).c_str(), 1);
        ::setenv("ZENDROVA_FAULT_ACTION", action.c_str(), 1);
        if (library.arm() != 0) {
            ::_exit(2);
        }
        std::string outcome = "succeeded";
        std::string error;
        try {
            write.run(root);
        } catch (const std::exception& failure) {
            outcome = "failed";
            error = failure.what();
        }
        const long calls = library.disarm();
        const bool locksFree = std::all_of(write.locks.begin(), write.locks.end(),
                                           [&](const std::string& lock) { return lockIsFree(root / lock); });
        std::replace(error.begin(), error.end(), '\n', ' ');
        const auto line = outcome + " " + std::to_string(calls) + " " + (locksFree ? "1" : "0") + " " +
                          (openDescriptors() == descriptors ? "1" : "0") + " " + library.callName() + "\n" + error;
        const bool sent = ::write(report[1], line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(report[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    FaultedRun run;
    if (WIFEXITED(status) && WEXITSTATUS(status) == killedStatus && text.empty()) {
        run.outcome = Outcome::killed;
        run.calls = at;
        return run;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("the write's process ended with status " + std::to_string(status));
    }
    std::istringstream in(text);
    std::string outcome;
    int locksFree = 0;
    int descriptorsClosed = 0;
    in >> outcome >> run.calls >> locksFree >> descriptorsClosed >> run.call;
    std::getline(in, run.error);
    std::getline(in, run.error);
    run.outcome = outcome == "succeeded" ? Outcome::succeeded : Outcome::failed;
    run.locksFree = locksFree == 1;
    run.descriptorsClosed = descriptorsClosed == 1;
    return run;
}

// --- The checks --------------------------------------------------------------------------------

bool among(const TreeState& state, const std::vector<TreeState>& states) {
    return std::find(states.begin(), states.end(), state) != states.end();
}

std::vector<TreeState> variants(const Variants& of, const TreeState& old, const TreeState& fresh) {
    return of ? of(old, fresh) : std::vector<TreeState>{};
}

// What went wrong with one faulted run and the next write after it; empty when nothing did.
std::vector<std::string> problemsOf(const DurableWrite& write, const fs::path& root, const FaultedRun& run,
                                    const TreeState& old, const TreeState& fresh) {
    std::vector<std::string> problems;
    const auto failureStates = variants(write.afterFailure, old, fresh);
    const auto successStates = variants(write.afterSuccess, old, fresh);
    const auto left = look(root);
    const auto& state = left.files;
    const bool isOld = state == old || among(state, failureStates);
    const bool isNew = state == fresh || among(state, successStates);
    switch (run.outcome) {
        case Outcome::succeeded:
            if (!isNew) {
                problems.push_back("reported success, but the files are not the new ones:" + describe(state));
            }
            break;
        case Outcome::failed:
            if (!isOld) {
                problems.push_back("reported failure (" + run.error + "), but the files changed:" + describe(state));
            }
            if (!left.temporaries.empty()) {
                problems.push_back("a reported failure left the temporary file " + left.temporaries.front());
            }
            break;
        case Outcome::killed:
            if (!isOld && !isNew) {
                problems.push_back("ended there, leaving files that are neither old nor new:" + describe(state));
            }
            break;
    }
    if (!run.locksFree) {
        problems.emplace_back("a lock was still held after the write returned");
    }
    if (!run.descriptorsClosed) {
        problems.emplace_back("a descriptor was left open");
    }
    try {
        (write.next ? write.next : write.run)(root);
        const auto after = look(root);
        if (after.files != fresh && (write.repeatable || state != fresh)) {
            problems.push_back("the next write did not give the new files:" + describe(after.files));
        }
        if (!after.temporaries.empty()) {
            problems.push_back("the next write left the temporary file " + after.temporaries.front());
        }
    } catch (const std::exception& failure) {
        problems.push_back(std::string("the next write failed: ") + failure.what());
    }
    return problems;
}

const char* outcomeText(Outcome outcome) {
    switch (outcome) {
        case Outcome::succeeded: return "succeeded";
        case Outcome::failed: return "failed";
        case Outcome::killed: return "process ended";
    }
    return "";
}

// Names the case in the test's name and messages.
void PrintTo(const DurableWrite& write, std::ostream* out) { *out << write.name; }

class DurableWriteFaults : public testing::TestWithParam<DurableWrite> {};

TEST_P(DurableWriteFaults, NothingIsLostWhateverCallFails) {
    const auto library = FaultLibrary::find();
    ASSERT_TRUE(library.loaded()) << "the fault library is not preloaded";
    const auto& write = GetParam();
    const test::TemporaryDirectory scratch;
    const auto root = scratch.path() / "tree";
    const auto reset = [&] {
        fs::remove_all(root);
        fs::create_directories(root);
        write.seed(root);
    };
    reset();
    const auto old = look(root).files;
    // A run without faults, counted: a short transfer changes nothing but reads and writes, so the
    // short runs go only to the calls that were reads and writes in it.
    ::unsetenv("ZENDROVA_FAULT_AT");
    ASSERT_EQ(library.arm(), 0);
    write.run(root);
    const long cleanCalls = library.disarm();
    std::vector<bool> transfers(static_cast<std::size_t>(cleanCalls) + 1);
    for (long at = 1; at <= cleanCalls; ++at) {
        const std::string_view name = library.callNameAt(at);
        transfers[static_cast<std::size_t>(at)] = name == "read" || name == "write" || name == "pread" ||
                                                  name == "pwrite" || name == "pread64" || name == "pwrite64";
    }
    const auto fresh = look(root).files;
    ASSERT_NE(old, fresh) << "the write changes nothing";

    long cases = 0;
    for (const std::string action : {"EIO", "ENOSPC", "EDQUOT", "EINTR", "short", "exit"}) {
        for (long at = 1;; ++at) {
            ASSERT_LT(at, 1000) << action << ": the write never completes";
            if (action == "short" && at <= cleanCalls && !transfers[static_cast<std::size_t>(at)]) {
                continue;
            }
            reset();
            const auto run = runWithFault(library, write, root, action, at);
            ++cases;
            const auto problems = problemsOf(write, root, run, old, fresh);
            for (const auto& problem : problems) {
                ADD_FAILURE() << write.name << ", " << action << " at file-system call " << at << " ("
                              << (run.call.empty() ? "?" : run.call) << "), " << outcomeText(run.outcome) << ": "
                              << problem;
            }
            if (!problems.empty() || (run.outcome != Outcome::killed && run.calls < at)) {
                break;  // one report per fault kind is enough; or the write completed before `at`
            }
        }
    }
    std::cout << write.name << ": " << cases << " faulted runs\n";
}

INSTANTIATE_TEST_SUITE_P(EveryDurableWrite, DurableWriteFaults, testing::ValuesIn(durableWrites()),
                         [](const testing::TestParamInfo<DurableWrite>& info) { return info.param.name; });

}  // namespace
}  // namespace zendrova
