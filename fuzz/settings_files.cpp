// Arbitrary bytes as the settings store's files, standing as a regular file, a symbolic link to
// one, a directory, a FIFO or nothing. Loading never blocks or throws; whatever it rejects or
// accepts, every file is left as it was (kind, bytes, mode). What loads saves and loads again
// unchanged.
//
// Input: the first byte picks the kind of "PeerSettings.json", the second that of
// "PeerOrder.json"; the rest is the bytes both hold.

#include "FuzzProperty.hpp"

#include "zendrova/configuration/SettingsStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

using namespace zendrova;
using fuzz::check;
namespace fs = std::filesystem;

// The entry point casts a byte modulo 5 to this, so 7 gives `directory`. A new kind needs that
// modulus raised for both files and a case in `place` and `checkUnchanged`.
enum class Kind { file, link, directory, fifo, missing };

const fs::path& scratch() {
    // Made once per process and shared by every input, so each run must clear what the last one
    // left. mkdtemp writes the final name over the X's in `pattern`, which is why the path is
    // built from it only afterwards.
    static const fs::path directory = [] {
        std::string pattern =
            (fs::temp_directory_path() / "zendrova-fuzz-settings-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr);
        return fs::path(pattern);
    }();
    return directory;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(static_cast<bool>(out));
}

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Nothing may stand at `path` yet: creating a symbolic link or a FIFO fails on an existing name.
void place(const fs::path& path, Kind kind, std::string_view bytes) {
    switch (kind) {
        case Kind::file:
            writeFile(path, bytes);
            // Set explicitly because the umask decides the mode of a newly created file, and
            // `checkUnchanged` compares with exactly 0640.
            check(::chmod(path.c_str(), 0640) == 0);
            break;
        case Kind::link: {
            auto target = path;
            target += ".target";
            writeFile(target, bytes);
            // The link holds only the file name, which resolves against the link's own directory.
            fs::create_symlink(target.filename(), path);
            break;
        }
        case Kind::directory:
            fs::create_directory(path);
            break;
        case Kind::fifo:
            check(::mkfifo(path.c_str(), 0600) == 0);
            break;
        case Kind::missing:
            break;
    }
}

void checkUnchanged(const fs::path& path, Kind kind, std::string_view bytes) {
    // lstat describes the link itself; stat would follow it and report a regular file. The FIFO is
    // judged by its type alone, since opening it to read would block without a writer.
    struct stat info {};
    const bool present = ::lstat(path.c_str(), &info) == 0;
    switch (kind) {
        case Kind::file:
            check(present && S_ISREG(info.st_mode) && (info.st_mode & 07777) == 0640 &&
                  contents(path) == bytes);
            break;
        case Kind::link: {
            auto target = path;
            target += ".target";
            check(present && S_ISLNK(info.st_mode) && contents(target) == bytes);
            break;
        }
        case Kind::directory:
            check(present && S_ISDIR(info.st_mode));
            break;
        case Kind::fifo:
            check(present && S_ISFIFO(info.st_mode));
            break;
        case Kind::missing:
            check(!present);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two bytes pick the kinds; an input of exactly two is valid and gives empty contents.
    if (size < 2) {
        return 0;
    }
    const auto settingsKind = static_cast<Kind>(data[0] % 5);
    const auto orderKind = static_cast<Kind>(data[1] % 5);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    const SettingsStore store{scratch() / "store"};
    const SettingsStore copy{scratch() / "copy"};
    // Only `store` is created again, so the first save into `copy` starts without its directory.
    fs::remove_all(store.dir);
    fs::remove_all(copy.dir);
    fs::create_directory(store.dir);
    const auto settingsPath = store.dir / SettingsStore::settingsFile;
    const auto orderPath = store.dir / SettingsStore::peerOrderFile;
    place(settingsPath, settingsKind, bytes);
    place(orderPath, orderKind, bytes);

    const auto settings = store.loadSettings();
    const auto order = store.loadPeerOrder();
    // Neither a snapshot nor a stop marker was placed, so neither may be reported. This runs
    // before the file checks so that they cover these calls too.
    check(!store.loadSnapshot() && !store.isStoppedByUser());

    checkUnchanged(settingsPath, settingsKind, bytes);
    checkUnchanged(orderPath, orderKind, bytes);
    // A regular file or a link may still give no settings, as its bytes are arbitrary, so nothing
    // is required of those kinds.
    if (settingsKind == Kind::directory || settingsKind == Kind::fifo ||
        settingsKind == Kind::missing) {
        check(!settings);
    }
    if (orderKind == Kind::directory || orderKind == Kind::fifo || orderKind == Kind::missing) {
        check(order.empty());
    }

    if (settings) {
        // Saving goes to the second store, away from the files just checked. Comparing the
        // optionals also fails when the reload gives nothing.
        copy.saveSettings(*settings);
        check(copy.loadSettings() == settings);
    }
    if (!order.empty()) {
        copy.savePeerOrder(order);
        check(copy.loadPeerOrder() == order);
    }
    return 0;
}
