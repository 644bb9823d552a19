/*
 * Reads and edits the blocks of one peer instance in a TOML file that several instances share, and
 * purges that instance's state directory. The text is cut into sections, OwnedSections marks the
 * ones belonging to the instance, and new text is put together from the section texts, so foreign
 * sections are copied as they were. A write goes from writeWithReceipt through the locks to
 * writeLocked, which reads, checks, renders and splices, and then to replaceContentsChecked, which
 * scans the result again before the file is replaced. Where both locks are needed, the instance
 * lock is taken first and the configuration lock inside it. Nothing is cached, so each transaction
 * reads the file again under the lock.
 */
#include "zendrova/configuration/ConfigFile.hpp"

#include "zendrova/common/TextTrim.hpp"
#include "zendrova/common/UTF8.hpp"
#include "zendrova/configuration/AccessLevel.hpp"
#include "zendrova/configuration/ConfigFileEdits.hpp"
#include "zendrova/configuration/ConfigFileError.hpp"
#include "zendrova/configuration/ExposePorts.hpp"
#include "zendrova/configuration/InstanceStatePurge.hpp"
#include "zendrova/configuration/MeshAddress.hpp"
#include "zendrova/configuration/PeerBlockRenderer.hpp"
#include "zendrova/configuration/SettingsStore.hpp"
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/TOMLSectionScanner.hpp"
#include "zendrova/platform/Directories.hpp"
#include "zendrova/platform/DurableFile.hpp"
#include "zendrova/platform/PathNames.hpp"
#include "zendrova/platform/RegularFile.hpp"
#include "zendrova/platform/SystemError.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <unordered_set>

namespace zendrova {

namespace {

// flock has no timed wait, so lockInstance sleeps between tries. A timeout of 0.12 s gives tries
// at about 0, 50, 100 and 120 ms.
constexpr auto instanceLockPollInterval = std::chrono::milliseconds(50);
constexpr std::string_view webServiceName = "web_service";

// --- Sections --------------------------------------------------------------------------------

enum class SectionKind { peerBlock, webService, other };

// Compares the whole path, so a deeper table such as peer.web_service.x is `other`, and edits
// leave it in place as foreign text.
SectionKind kindOf(const TOMLSection& section) {
    if (!section.path) {
        return SectionKind::other;
    }
    const auto& path = *section.path;
    if (path.size() == 1 && path[0] == PeerBlockRenderer::peerTable) {
        return SectionKind::peerBlock;
    }
    if (path.size() == 2 && path[0] == PeerBlockRenderer::peerTable && path[1] == webServiceName) {
        return SectionKind::webService;
    }
    return SectionKind::other;
}

// A block without a name belongs to the default instance, so it and a block that spells that name
// out count as duplicates of each other.
std::string blockInstance(const TOMLSection& section) {
    return TOML::blockName(section.text).value_or(std::string(MeshPaths::defaultInstance));
}

// --- Files -----------------------------------------------------------------------------------

UniqueFd openLockFile(const std::filesystem::path& path) {
    // c_str() ends at the first NUL byte, so without this test a different, shorter path would be
    // opened and locked.
    if (holdsNulByte(path)) {
        throw ConfigFileError::lockFailed(EINVAL);
    }
    // The mode applies only when the call creates the file; an existing lock file keeps its own,
    // which needsOwnershipRepair looks at. O_CLOEXEC matters because a flock lock lasts as long as
    // any copy of the descriptor is open: a program started meanwhile would otherwise keep it
    // held.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, ConfigFile::fileMode));
    if (!fd) {
        throw ConfigFileError::lockFailed(errno);
    }
    return fd;
}

bool isOwnedPrivateFileOrAbsent(const std::filesystem::path& path) {
    struct stat info {};
    // lstat looks at the name itself, so a link is not judged by the owner and mode of its target.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return true;  // missing files, directories and links count as fine
    }
    // The mask keeps the setuid, setgid and sticky bits in the comparison, and the mode must match
    // exactly: 0400 fails just as 0644 does.
    return info.st_uid == ::geteuid() && (info.st_mode & 07777) == ConfigFile::fileMode;
}

// --- Endpoints -------------------------------------------------------------------------------

// Canonical, non-empty, first occurrence wins; compared case-sensitively.
std::vector<std::string> normalisedEndpoints(const std::vector<std::string>& source) {
    std::vector<std::string> result;
    std::unordered_set<std::string> taken;
    for (const auto& entry : source) {
        const auto trimmedEntry = text::trimWhitespace(entry);
        if (trimmedEntry.empty()) {
            continue;
        }
        auto canonical = MeshAddress::canonicalRendezvous(trimmedEntry);
        // Duplicates are found on the canonical form, so two spellings of one endpoint leave a
        // single entry at the place of the first. The set stores a copy, which leaves the string
        // free to be moved into the result.
        if (taken.insert(canonical).second) {
            result.push_back(std::move(canonical));
        }
    }
    return result;
}

bool isAccessLevelText(const std::string& text) { return fromRaw<AccessLevel>(text).has_value(); }

}  // namespace

// --- Locations -------------------------------------------------------------------------------

std::filesystem::path ConfigFile::lockFile() const {
    // `+=` appends to the file name itself; `/` would place the lock below the configuration file
    // as if that were a directory.
    auto lock = path;
    lock += MeshPaths::lockSuffix;
    return lock;
}

std::filesystem::path ConfigFile::instanceDirectory() const { return path.parent_path() / instanceRootName / instance; }

std::filesystem::path ConfigFile::instanceLockFile() const { return instanceDirectory() / instanceLockName; }

void ConfigFile::createDirectory() const { createDirectories(path.parent_path(), directoryMode); }

// --- Reading ---------------------------------------------------------------------------------

std::string ConfigFile::read() const {
    // Read under the configuration lock too: a FIFO put in the file's place must not hold every
    // writer of the user waiting.
    const auto opening = openRegularFile(path);
    if (opening.notRegular()) {
        throw ConfigFileError::notRegularFile(path.string());
    }
    if (!opening.fd) {
        // Only a missing file reads as an empty document. Any other failure throws, so a writer
        // cannot take an unreadable file for an empty one and replace it with a single block.
        if (opening.error == ENOENT) {
            return {};
        }
        throwErrno(opening.error, "open " + path.string());
    }
    auto text = readToEnd(opening.fd.get(), path);
    // Checked before any scanning, so a write on such text ends here with the file untouched.
    if (!utf8::isValid(text)) {
        throwErrno(EILSEQ, "read " + path.string());
    }
    return text;
}

// Order and duplicates are kept because replaceContentsChecked compares these lists before and
// after an edit.
std::vector<std::string> ConfigFile::peerInstances(std::string_view text) {
    std::vector<std::string> names;
    for (const auto& section : TOMLSectionScanner::scan(text)) {
        if (kindOf(section) == SectionKind::peerBlock) {
            names.push_back(blockInstance(section));
        }
    }
    return names;
}

std::vector<std::string> ConfigFile::peerInstancesAt(const std::filesystem::path& configFile) {
    // read() uses the path alone, so the instance name given here has no effect on the result.
    return peerInstances(ConfigFile{configFile, std::string(MeshPaths::defaultInstance)}.read());
}

std::optional<PeerLogin> ConfigFile::readPeerBlock() const {
    const auto located = locateBlock(*this, read());
    return located ? std::optional(PeerLogin::fromValues(TOML::values(located->block))) : std::nullopt;
}

// Login and settings are decoded from one read of the file, so they describe the same text even
// when a writer replaces it meanwhile. No lock is taken.
std::optional<ConfigFile::Block> ConfigFile::readBlock(const PeerSettings& base) const {
    const auto located = locateBlock(*this, read());
    if (!located) {
        return std::nullopt;
    }
    return Block{PeerLogin::fromValues(TOML::values(located->block)),
                 PeerSettings::decodeBlock(located->block, located->webServices, base)};
}

bool ConfigFile::needsOwnershipRepair() const {
    return !isOwnedPrivateFileOrAbsent(path) || !isOwnedPrivateFileOrAbsent(lockFile());
}

// --- Locks -----------------------------------------------------------------------------------

FileLock ConfigFile::lockConfiguration() const {
    UniqueFd fd = openLockFile(lockFile());
    // Waits without a deadline; a signal that interrupts the wait just starts it again. The lock
    // belongs to this call's own descriptor, so calling withConfigLock inside its own body would
    // wait forever.
    while (::flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            throw ConfigFileError::lockFailed(errno);
        }
    }
    return FileLock(std::move(fd));
}

namespace {

// Opens the instance lock of a validated instance, creating its directory.
UniqueFd openInstanceLock(const ConfigFile& file) {
    // The name becomes a path component, so it is checked before any directory is created from it.
    // validateInstanceName returns something when there is a problem.
    if (MeshPaths::validateInstanceName(file.instance)) {
        throw ConfigFileError::invalidInstance(file.instance);
    }
    createDirectories(file.instanceDirectory(), ConfigFile::directoryMode);
    return openLockFile(file.instanceLockFile());
}

// One non-blocking try: true when granted, false when another holder has it.
bool tryLock(int fd) {
    // The loop repeats only after an interrupting signal. flock also refuses a second descriptor
    // of the same process, so threads exclude each other and a nested withInstanceLock sees the
    // instance as busy.
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        if (errno == EWOULDBLOCK) {
            return false;
        }
        if (errno != EINTR) {
            throw ConfigFileError::lockFailed(errno);
        }
    }
}

}  // namespace

FileLock ConfigFile::lockInstance(double timeout) const {
    using Clock = std::chrono::steady_clock;
    // NaN is no length of time; a timeout near or past what the clock can count (infinity among
    // them; half its range is still well over a century) waits until the lock is granted.
    if (std::isnan(timeout)) {
        throw std::invalid_argument("instance lock timeout must be a number of seconds");
    }
    UniqueFd fd = openInstanceLock(*this);
    const auto now = Clock::now();
    // Comparing with half the remaining range first keeps the conversion and the addition below
    // from overflowing. Negative timeouts count as 0: with -1 the deadline is now, with 2.5 it is
    // two and a half seconds away.
    const auto deadline =
        timeout >= std::chrono::duration<double>(Clock::time_point::max() - now).count() / 2
            ? Clock::time_point::max()
            : now + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(std::max(timeout, 0.0)));
    // The lock is tried before the clock is looked at, so a timeout of 0 still gets one try.
    while (!tryLock(fd.get())) {
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) {
            throw ConfigFileError::instanceBusy(instance);
        }
        // The last sleep is cut to the time left, and one more try follows it before instanceBusy
        // is thrown.
        std::this_thread::sleep_for(std::min<Clock::duration>(left, instanceLockPollInterval));
    }
    return FileLock(std::move(fd));
}

// The answer holds for the moment of the call only; code that needs the daemon to stay away must
// hold the lock through withInstanceLock. Asking also creates the instance directory and the lock
// file when they are absent.
bool ConfigFile::instanceOwnerIsBusy() const {
    UniqueFd fd = openInstanceLock(*this);
    if (!tryLock(fd.get())) {
        return true;
    }
    // The try has just won the lock, so it is handed to a guard that ends with this function.
    FileLock released(std::move(fd));
    return false;
}

// --- Replacement -----------------------------------------------------------------------------

std::optional<std::filesystem::path> resolvedTarget(const ConfigFile& file) {
    // Gives a path only when the configuration file is reached through a link; nothing means the
    // file is replaced under its own path.
    auto target = replacementTarget(file.path);
    return target.throughLink ? std::optional(std::move(target.file)) : std::nullopt;
}

void replaceContents(const ConfigFile& file, std::string_view text) {
    replaceFileDurably(file.path, text, ConfigFile::fileMode);
}

namespace {

// Removes every occurrence of the edited name: [a, b, a] with a edited leaves [b]. Without an
// edited name the whole list is compared.
std::vector<std::string> instancesOtherThan(std::string_view text, const std::optional<std::string>& edited) {
    auto names = ConfigFile::peerInstances(text);
    if (edited) {
        std::erase(names, *edited);
    }
    return names;
}

}  // namespace

void replaceContentsChecked(const ConfigFile& file, std::string_view oldText, std::string_view newText,
                            const std::optional<std::string>& edited,
                            const std::function<bool(std::string_view)>& meant) {
    // Text that ends inside an unterminated multi-line string or array swallows whatever is put
    // after it: the file would be replaced and the edit would still not be there.
    if (!meant(newText) || instancesOtherThan(newText, edited) != instancesOtherThan(oldText, edited)) {
        // `meant` judges the edited instance, the comparison all the others. If the old text has a
        // and b, a is edited and the new text scans as a alone, the lists are [b] and [], and the
        // file stays as it was.
        throw ConfigFileError::uneditableText(file.path.string());
    }
    replaceContents(file, newText);
}

// --- Text edits ------------------------------------------------------------------------------

namespace {

// A document cut into sections, each marked as ours when it is one of the instance's [[peer]]
// blocks or a [[peer.web_service]] section that belongs to one (the nearest peer block above it,
// whatever other tables lie between).
struct OwnedSections {
    // The three vectors run in parallel: one index means the same section in each.
    std::vector<TOMLSection> sections;
    std::vector<SectionKind> kinds;
    std::vector<bool> ours;

    OwnedSections(std::string_view text, const std::string& instance) : sections(TOMLSectionScanner::scan(text)) {
        kinds.reserve(sections.size());
        ours.reserve(sections.size());
        // Starts false, so a web_service section above the first peer block belongs to nobody and
        // is kept as foreign text.
        bool insideOurs = false;
        for (const auto& section : sections) {
            const auto kind = kindOf(section);
            if (kind == SectionKind::peerBlock) {
                // Only a peer block changes the owner. For instance a, the sections peer a, log,
                // peer.web_service, peer b, peer.web_service are marked true, false, true, false,
                // false.
                insideOurs = blockInstance(section) == instance;
            }
            kinds.push_back(kind);
            ours.push_back(kind != SectionKind::other && insideOurs);
        }
    }

    // The first block of ours and every web_service section of ours, also after a duplicate.
    std::optional<LocatedConfigBlock> located() const {
        std::optional<LocatedConfigBlock> result;
        for (std::size_t i = 0; i < sections.size(); ++i) {
            if (!ours[i]) {
                continue;
            }
            // A later duplicate does not replace the first block, though its web_service sections
            // are still collected below.
            if (kinds[i] == SectionKind::peerBlock && !result) {
                result = LocatedConfigBlock{sections[i].text, {}};
            } else if (kinds[i] == SectionKind::webService && result) {
                result->webServices.push_back(sections[i].text);
            }
        }
        return result;
    }
};

// Tells whether the block has a form that must be rendered anew even if its settings stay the
// same: separate web_service sections, no entries, a retired key, or an access key that is missing
// or holds no known level. writeLocked asks this before it may skip a write.
bool needsRewrite(const LocatedConfigBlock& located) {
    if (!located.webServices.empty()) {
        return true;
    }
    const auto entries = TOML::entries(located.block);
    if (entries.empty()) {
        return true;
    }
    const auto& retired = PeerBlockRenderer::retiredKeys();
    if (std::any_of(entries.begin(), entries.end(), [&](const TOMLEntry& e) { return retired.contains(e.key); })) {
        return true;
    }
    const auto values = TOML::values(located.block);
    return std::any_of(PeerBlockRenderer::accessKeys.begin(), PeerBlockRenderer::accessKeys.end(), [&](auto key) {
        const auto found = values.find(key);
        return found == values.end() || !isAccessLevelText(found->second);
    });
}

// The new text of an instance's block: rendered from the settings, followed by the entries of
// the old block whose keys this program does not own.
std::string rerendered(std::string_view oldBlock, const PeerSettings& settings, const std::string& password) {
    std::vector<std::string> carried;
    const auto& owned = PeerBlockRenderer::ownedKeys();
    for (auto& entry : TOML::entries(oldBlock)) {
        // Unknown keys are carried over as raw text in their old order. Owned keys are left out
        // because render writes them from the settings, and carrying them too would put them in
        // twice.
        if (!owned.contains(entry.key)) {
            carried.push_back(std::move(entry.raw));
        }
    }
    return PeerBlockRenderer::render(settings, password, carried);
}

// The block a write puts in: the old one re-rendered, or a new one.
std::string newBlockFor(const OwnedSections& document, const PeerSettings& settings, const std::string& password) {
    const auto located = document.located();
    return located ? rerendered(located->block, settings, password) : PeerBlockRenderer::render(settings, password, {});
}

// Our first block replaced by `block` in place, our duplicates and legacy sections dropped,
// everything else as it was; `block` at the end when there was none.
std::string spliced(const OwnedSections& document, std::size_t sizeHint, const std::string& block) {
    std::string output;
    output.reserve(sizeHint + 1024);
    bool replaced = false;
    for (std::size_t i = 0; i < document.sections.size(); ++i) {
        const auto& text = document.sections[i].text;
        // Sections a, log, a become block, log: the first of ours gives its place to the new
        // block, and later ones add nothing.
        if (!document.ours[i]) {
            output += text;
        } else if (document.kinds[i] == SectionKind::peerBlock && !replaced) {
            output += block;
            replaced = true;
        }
    }
    if (!replaced) {
        // Separates the appended block from the text above. "x\n" gains a newline and so a blank
        // line, "x" gets just the line end that the block's header needs, and an empty document
        // gets nothing.
        if (!output.empty() && !output.ends_with("\n\n")) {
            output += '\n';
        }
        output += block;
    }
    if (!output.ends_with('\n')) {
        output += '\n';
    }
    return output;
}

}  // namespace

std::optional<LocatedConfigBlock> locateBlock(const ConfigFile& file, std::string_view text) {
    return OwnedSections(text, file.instance).located();
}

// False also when the instance has no block.
bool blockNeedsRewrite(const ConfigFile& file, std::string_view text) {
    const auto located = locateBlock(file, text);
    return located && needsRewrite(*located);
}

std::string splice(const ConfigFile& file, std::string_view existing, const PeerSettings& settings,
                   const std::string& password) {
    // Works on text alone, without file or lock, and takes the settings as given; normalising the
    // endpoints and checking the ports happen in writeLocked.
    const OwnedSections document(existing, file.instance);
    return spliced(document, existing.size(), newBlockFor(document, settings, password));
}

// Drops duplicates and web_service sections of the instance along with its first block. A document
// that held nothing else becomes empty.
std::string removingOurBlock(const ConfigFile& file, std::string_view existing) {
    const OwnedSections document(existing, file.instance);
    std::string output;
    output.reserve(existing.size());
    for (std::size_t i = 0; i < document.sections.size(); ++i) {
        if (!document.ours[i]) {
            output += document.sections[i].text;
        }
    }
    return output;
}

// --- Write transaction -----------------------------------------------------------------------

ConfigWriteReceipt ConfigFile::writeWithReceipt(const PeerSettings& settings,
                                                const std::optional<std::string>& password,
                                                const std::optional<std::vector<std::string>>& rendezvousEdit,
                                                ConfigMembershipIntent membershipIntent) const {
    // The lock file lies in this directory, so it must exist before the configuration lock can be
    // opened.
    createDirectory();
    const auto body = [&] {
        return withConfigLock([&] { return writeLocked(settings, password, rendezvousEdit, membershipIntent); });
    };
    // A create also takes the instance lock, without waiting, so a running daemon of that name
    // fails the call at once. It wraps the configuration lock to keep the lock order. Other
    // intents skip it, so settings can be edited while the daemon runs.
    if (membershipIntent == ConfigMembershipIntent::create) {
        return withInstanceLock(0, body);
    }
    return body();
}

PeerSettings ConfigFile::write(const PeerSettings& settings, const std::optional<std::string>& password,
                               const std::optional<std::vector<std::string>>& rendezvousEdit,
                               ConfigMembershipIntent membershipIntent) const {
    return writeWithReceipt(settings, password, rendezvousEdit, membershipIntent).settings;
}

PeerSettings ConfigFile::write(const PeerSettings& settings, const std::optional<std::string>& password) const {
    return write(settings, password, std::nullopt, ConfigMembershipIntent::any);
}

ConfigWriteReceipt ConfigFile::writeLocked(const PeerSettings& settings, const std::optional<std::string>& password,
                                           const std::optional<std::vector<std::string>>& rendezvousEdit,
                                           ConfigMembershipIntent membershipIntent) const {
    // Must run under the configuration lock: the new file is built from this text, so a change
    // made by another writer after the read would be lost.
    const auto text = read();
    const OwnedSections document(text, instance);
    const auto located = document.located();
    // The login comes from the first block of ours, the one a rewrite replaces.
    const auto login = located ? std::optional(PeerLogin::fromValues(TOML::values(located->block))) : std::nullopt;
    if (login && login->refusesRewrite(instanceDirectory())) {
        throw ConfigFileError::noMemberList(instance);
    }
    if (membershipIntent == ConfigMembershipIntent::create && login) {
        throw ConfigFileError::instanceExists(instance);
    }
    if (membershipIntent == ConfigMembershipIntent::existing && !login) {
        throw ConfigFileError::instanceMissing(instance);
    }
    // No password keeps the stored one, while an empty string given by the caller replaces it. A
    // new block without a password stores "".
    const std::string storedPassword = password ? *password : login ? login->password : std::string();
    // The settings' own endpoints count only for a new block. If the block lists Y, the settings
    // list X and there is no edit, Y stays.
    const auto& source = rendezvousEdit ? *rendezvousEdit
                         : login        ? login->rendezvousEndpoints
                                        : settings.rendezvousEndpoints;
    auto endpoints = normalisedEndpoints(source);
    // Tested after normalising, so an edit made up of blank entries is refused as well.
    if (endpoints.empty()) {
        throw ConfigFileError::missingRendezvous(instance);
    }
    if (auto problem = ExposePorts::problem(settings.exposePorts)) {
        throw ConfigFileError::invalidExposePorts(std::move(*problem));
    }
    PeerSettings stored = settings;
    stored.rendezvousEndpoints = std::move(endpoints);
    // Built before the comparison below, so the caller gets the same receipt whether or not the
    // file is replaced.
    ConfigWriteReceipt receipt{stored, storedPassword, SettingsStore::fingerprint(stored, storedPassword)};

    if (located && !needsRewrite(*located)) {
        const auto current = PeerSettings::decodeBlock(located->block, located->webServices, settings);
        // Both sides are rendered without carried entries, so only what the renderer writes itself
        // is compared; equal texts mean the edit changes nothing. needsRewrite has to come first,
        // because outdated keys or sections would not show up in this comparison.
        if (PeerBlockRenderer::render(current, login->password, {}) ==
            PeerBlockRenderer::render(stored, storedPassword, {})) {
            // Nothing to write; only make sure the file is private again, which never fails the call.
            try {
                ::chmod(replacementTarget(path).file.c_str(), fileMode);
            } catch (const std::system_error&) {
            }
            return receipt;
        }
    }
    const auto block = newBlockFor(document, stored, storedPassword);
    // The new text must yield exactly the rendered block when scanned again, with no web_service
    // section left. Had other text run into the block, the two would differ and the file would not
    // be replaced.
    replaceContentsChecked(*this, text, spliced(document, text.size(), block), instance, [&](std::string_view written) {
        const auto found = locateBlock(*this, written);
        return found && found->block == block && found->webServices.empty();
    });
    return receipt;
}

// --- Removal ---------------------------------------------------------------------------------

bool ConfigFile::purgeIfUnconfigured() const {
    // The instance lock keeps a daemon out, and the configuration lock is held through the purge,
    // so no writer can add the block between the check and the deletion.
    return withInstanceLock(0, [&] {
        return withConfigLock([&] {
            const auto names = peerInstances(read());
            if (std::find(names.begin(), names.end(), instance) != names.end()) {
                return false;
            }
            InstanceStatePurge::purgeAll(instanceDirectory());
            return true;
        });
    });
}

void ConfigFile::purgeIdentity(double ownerWaitTimeout) const {
    // Leaves the configuration file alone, so the instance lock is enough.
    withInstanceLock(ownerWaitTimeout, [&] { InstanceStatePurge::purgeIdentity(instanceDirectory()); });
}

void ConfigFile::writeRemoving(double ownerWaitTimeout) const {
    // The blocks go first and the state after them: if the edit is refused or fails, the exception
    // leaves before the purge. A write that creates the instance needs this same lock, so it
    // cannot slip in between the two steps.
    withInstanceLock(ownerWaitTimeout, [&] {
        // Only a name that is not there skips the rewrite; a failing lstat (EIO, EACCES) says
        // nothing about the file and ends the removal before anything is purged.
        if (statWithoutFollowing(path)) {
            withConfigLock([&] {
                const auto text = read();
                replaceContentsChecked(*this, text, removingOurBlock(*this, text), instance,
                                       [&](std::string_view written) { return !locateBlock(*this, written); });
            });
        }
        // Runs for a missing configuration file too, since state may remain without one.
        InstanceStatePurge::purgeAll(instanceDirectory());
    });
}

}  // namespace zendrova
