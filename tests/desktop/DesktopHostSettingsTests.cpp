/*
 * Checks the `virtual_display` option of the `[desktop]` section first as plain text and then as a
 * file on disk. The text tests are tables fed to `fromConfigText` and `splice`, and a round-trip
 * test ties the two together: what one writes the other must read back. The file tests share a
 * fixture with a temporary home directory and go through `ConfigFile::readDesktopHost` and
 * `writeDesktopHost`. They look past the contents at mode bits, inode, modification time, lock and
 * symbolic link, because a write has to respect those as well.
 */
#include "zendrova/configuration/ConfigFile.hpp"
#include "zendrova/configuration/ConfigFileError.hpp"
#include "zendrova/configuration/DesktopHostSettings.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <string>
#include <string_view>

namespace zendrova {
namespace {

using test::readFile;
using test::writeFile;

// --- Reading the option from text --------------------------------------------------------------

struct ReadCase {
    std::string_view name;
    std::string_view text;
    bool virtualDisplay;
};

// Reading does not fail on odd text here: a missing section, a missing key or a value such as
// `True` gives false. The first `[desktop]` section is the one that counts, and within it the
// first entry, so a later duplicate cannot change the result. A sub-table such as
// `[desktop.extra]` is a different section.
TEST(DesktopHostSettings, ReadsTheFirstEntryOfTheFirstDesktopSection) {
    // In the case with escaped quotes the string holds the characters x\""" on one line. The
    // backslash escapes the first quote, which leaves two, too few to close the string. The
    // `[desktop]` header after it is therefore still string text, and the real end is the last
    // line.
    const ReadCase cases[] = {
        {"empty text", "", false},
        {"no desktop section", "[[peer]]\nname = \"work\"\n", false},
        {"true", "[desktop]\nvirtual_display = true\n", true},
        {"false", "[desktop]\nvirtual_display = false\n", false},
        {"double-quoted key", "[desktop]\n\"virtual_display\" = true\n", true},
        {"single-quoted key", "[desktop]\n'virtual_display' = true\n", true},
        {"capital True", "[desktop]\nvirtual_display = True\n", false},
        {"quoted value", "[desktop]\nvirtual_display = \"true\"\n", true},
        {"trailing comment", "[desktop]\nvirtual_display = true # host option\n", true},
        {"indented, blanks around =", "[desktop]\n  virtual_display=true\t\n", true},
        {"crlf", "[desktop]\r\nvirtual_display = true\r\n", true},
        {"header with comment", "[ desktop ] # host\nvirtual_display = true\n", true},
        {"section without the key", "[desktop]\nother = true\n", false},
        {"key outside the section", "virtual_display = true\n[desktop]\n", false},
        {"key in a sub-table", "[desktop.extra]\nvirtual_display = true\n", false},
        {"key in another table", "[peer]\nvirtual_display = true\n", false},
        {"first entry decides", "[desktop]\nvirtual_display = true\nvirtual_display = false\n", true},
        {"first section decides", "[desktop]\nother = 1\n\n[desktop]\nvirtual_display = true\n", false},
        {"commented out", "[desktop]\n# virtual_display = true\n", false},
        {"line inside a multi-line string", "[desktop]\nnote = \"\"\"\nvirtual_display = true\n\"\"\"\n", false},
        {"section inside a string with escaped quotes",
         "note = \"\"\"\nx\\\"\"\"\n[desktop]\nvirtual_display = true\n\"\"\"\n", false},
        {"no final line break", "# settings\n[desktop]\nvirtual_display = true", true},
    };
    for (const auto& c : cases) {
        // The row name is added to the failure message, since the loop runs every row from the
        // same source line.
        EXPECT_EQ(DesktopHostSettings::fromConfigText(c.text).virtualDisplay, c.virtualDisplay) << c.name;
    }
}

// --- Splicing the option into text --------------------------------------------------------------

struct SpliceCase {
    std::string_view name;
    std::string_view text;
    bool virtualDisplay;
    std::string_view expected;
};

// An existing entry is replaced as a whole line: its indentation, the quotes round its key and its
// trailing comment go, while a carriage return at its end stays. If the section lacks the key, the
// entry goes directly below the header, ahead of any other line. All other bytes must come back
// unchanged, including same-named keys in other sections.
TEST(DesktopHostSettings, SplicesOnlyTheOptionLine) {
    // With no `[desktop]` section, a new one is appended after non-empty text has been brought to
    // two final line feeds. So "a = 1" gets two, "a = 1\n" gets one and "a = 1\n\n" gets none,
    // which leaves one blank line before the header. Empty text gets no line feed at all, so the
    // header is its first line.
    const SpliceCase cases[] = {
        {"empty text", "", true, "[desktop]\nvirtual_display = true\n"},
        {"one final line feed gets one more", "a = 1\n", true, "a = 1\n\n[desktop]\nvirtual_display = true\n"},
        {"no final line feed gets two", "a = 1", false, "a = 1\n\n[desktop]\nvirtual_display = false\n"},
        {"two final line feeds get none", "a = 1\n\n", true, "a = 1\n\n[desktop]\nvirtual_display = true\n"},
        {"only a line feed", "\n", true, "\n\n[desktop]\nvirtual_display = true\n"},
        {"replaces the line", "[desktop]\nvirtual_display = false\n", true, "[desktop]\nvirtual_display = true\n"},
        {"keeps neighbours and comments",
         "# top\n[desktop]\n# why\nother = \"x\"  # keep\nvirtual_display = false # old\nlast = 2\n", true,
         "# top\n[desktop]\n# why\nother = \"x\"  # keep\nvirtual_display = true\nlast = 2\n"},
        {"keeps the carriage return", "[desktop]\r\nvirtual_display = false\r\nx = 1\r\n", true,
         "[desktop]\r\nvirtual_display = true\r\nx = 1\r\n"},
        {"quoted key", "[desktop]\n\"virtual_display\" = false\n", true, "[desktop]\nvirtual_display = true\n"},
        {"indented entry", "[desktop]\n    virtual_display = true\n", false, "[desktop]\nvirtual_display = false\n"},
        {"header only", "[desktop]\n", true, "[desktop]\nvirtual_display = true\n"},
        {"header without line feed", "[desktop]", true, "[desktop]\nvirtual_display = true\n"},
        {"inserted after the header", "[desktop]\nother = 1\n", true, "[desktop]\nvirtual_display = true\nother = 1\n"},
        {"inserted before a commented-out line", "[desktop]\n# virtual_display = true\n", true,
         "[desktop]\nvirtual_display = true\n# virtual_display = true\n"},
        {"only the first desktop section",
         "[desktop]\nvirtual_display = false\n\n[desktop]\nvirtual_display = false\n", true,
         "[desktop]\nvirtual_display = true\n\n[desktop]\nvirtual_display = false\n"},
        {"foreign sections untouched",
         "[[peer]]\nname = \"work\"   # mine\nvirtual_display = false\n\n[desktop]\nvirtual_display = false\n\n"
         "[other]\nvirtual_display = false\n",
         true,
         "[[peer]]\nname = \"work\"   # mine\nvirtual_display = false\n\n[desktop]\nvirtual_display = true\n\n"
         "[other]\nvirtual_display = false\n"},
        {"no desktop section keeps every byte", "[[peer]]\r\nname = 'a' # x\r\n\r\n[web]\nk=[1,\n 2]\n", true,
         "[[peer]]\r\nname = 'a' # x\r\n\r\n[web]\nk=[1,\n 2]\n\n[desktop]\nvirtual_display = true\n"},
        // A value spread over lines is replaced whole, so no second key is left behind.
        {"multi-line value", "[desktop]\nvirtual_display = [\n  true,\n]\nkeep = 1\n", false,
         "[desktop]\nvirtual_display = false\nkeep = 1\n"},
        // The same line inside a multi-line string is text, not the entry.
        // A desktop section written inside a string is text: the option gets a section of its own.
        {"section inside a string with escaped quotes", "note = \"\"\"\nx\\\"\"\"\n[desktop]\nvirtual_display = true\n\"\"\"\n",
         true,
         "note = \"\"\"\nx\\\"\"\"\n[desktop]\nvirtual_display = true\n\"\"\"\n\n[desktop]\nvirtual_display = true\n"},
        {"entry line also inside a string", "[desktop]\nnote = \"\"\"\nvirtual_display = true\n\"\"\"\nvirtual_display = true\n",
         false, "[desktop]\nnote = \"\"\"\nvirtual_display = true\n\"\"\"\nvirtual_display = false\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopHostSettings{c.virtualDisplay}.splice(c.text), c.expected) << c.name;
    }
}

// Reader and splicer must agree on which line is the entry. The texts are ones where they could
// drift apart: a decoy line inside a multi-line string, a value spread over two lines, a missing
// final line feed and a second `[desktop]` section.
TEST(DesktopHostSettings, ReadsBackWhatItSplices) {
    const std::string_view texts[] = {
        "",
        "a = 1",
        "[desktop]\n",
        "[desktop]",
        "[desktop]\nvirtual_display = True\n",
        "[desktop]\r\n'virtual_display' = true\r\n",
        "[desktop]\nvirtual_display = [\n true ]\n",
        "[desktop]\nx = '''\nvirtual_display = false\n'''\nvirtual_display = false\n",
        "[desktop.more]\nvirtual_display = true\n[desktop]\nx = \"\"\"\nvirtual_display = true\n\"\"\"\n",
        "[[peer]]\nname = \"a\"\n[desktop]\nvirtual_display = true\n[desktop]\nvirtual_display = true\n",
    };
    for (const auto text : texts) {
        // Trying both values means that one of them differs from what the text reads as, so a
        // splice that did nothing would be noticed.
        for (const bool value : {false, true}) {
            const auto spliced = DesktopHostSettings{value}.splice(text);
            EXPECT_EQ(DesktopHostSettings::fromConfigText(spliced).virtualDisplay, value) << text;
            // Storing the same value again changes nothing.
            EXPECT_EQ(DesktopHostSettings{value}.splice(spliced), spliced) << text;
        }
    }
}

// --- Reading and storing the option in the file --------------------------------------------------

class DesktopHostFile : public testing::Test {
protected:
    // Uses `lstat`, so for a symbolic link it describes the link and not its target. A failed call
    // is recorded but does not stop the test; the caller then gets the zeroed struct.
    static struct stat statOf(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
        return info;
    }
    // The mask drops the file type bits and keeps the permissions together with the setuid, setgid
    // and sticky bits, so a stray special bit also fails the comparison.
    static mode_t modeOf(const std::filesystem::path& path) { return statOf(path).st_mode & 07777; }

    // Creates the `.zendrova` directory as well. A test that does not call this starts with
    // neither directory nor file.
    void seed(std::string_view text) const {
        std::filesystem::create_directories(configPath.parent_path());
        writeFile(configPath, text);
    }

    // Must stay above `configPath`: members are initialised in declaration order, and the path is
    // built from this directory.
    const test::TemporaryDirectory home;
    const std::filesystem::path configPath = home.path() / ".zendrova" / "config.toml";
};

TEST_F(DesktopHostFile, MissingFileReadsFalseAndIsCreatedOnWrite) {
    EXPECT_EQ(ConfigFile::readDesktopHost(configPath), DesktopHostSettings{});
    // Reading a missing file must have no side effect, not even creating the directory it would
    // live in.
    EXPECT_FALSE(std::filesystem::exists(configPath.parent_path()));

    ConfigFile::writeDesktopHost({.virtualDisplay = true}, configPath);

    EXPECT_EQ(readFile(configPath), "[desktop]\nvirtual_display = true\n");
    EXPECT_EQ(ConfigFile::readDesktopHost(configPath), DesktopHostSettings{true});
    // The write creates the directory too, and both are limited to the owner: 0700 for the
    // directory, 0600 for the file.
    EXPECT_EQ(modeOf(configPath.parent_path()), 0700u);
    EXPECT_EQ(modeOf(configPath), 0600u);
}

TEST_F(DesktopHostFile, WriteKeepsEverythingElseAndMakesTheFilePrivate) {
    const std::string before = "# mine\n[[peer]]\nname = \"work\"\nmesh_id = \"m\"\n\n[desktop]\nvirtual_display = "
                               "false  # was off\nextra = 'x'\n\n[zzz]\nq = 1\n";
    // The text puts the entry between other keys and sections, and the mode is then widened to
    // 0644, so the write has both something to preserve and something to tighten.
    seed(before);
    ::chmod(configPath.c_str(), 0644);

    ConfigFile::writeDesktopHost({.virtualDisplay = true}, configPath);

    EXPECT_EQ(readFile(configPath), "# mine\n[[peer]]\nname = \"work\"\nmesh_id = \"m\"\n\n[desktop]\nvirtual_display = "
                                    "true\nextra = 'x'\n\n[zzz]\nq = 1\n");
    EXPECT_EQ(modeOf(configPath), 0600u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(configPath.parent_path()), {}), 2)
        << "config.toml and its lock only";
}

// A write that would not change the stored value must not touch the file. That is why the list has
// texts without the option and one with `True`: they already read as false, so storing false adds
// no `[desktop]` section and leaves `True` as it is.
TEST_F(DesktopHostFile, UnchangedWriteLeavesTheFileAlone) {
    // Each text already stores `false`, also when it does not say so.
    for (const std::string_view text :
         {"[desktop]\nvirtual_display = false\n", "", "a = 1\n", "[desktop]\nvirtual_display = True\n"}) {
        seed(text);
        ::chmod(configPath.c_str(), 0640);
        // Sets access and modification time to a moment far in the past. A rewrite would stamp the
        // current time, so it shows up even if it happens right after seeding.
        const timespec old[2] = {{.tv_sec = 1'000'000'000, .tv_nsec = 0}, {.tv_sec = 1'000'000'000, .tv_nsec = 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, configPath.c_str(), old, 0), 0);
        const auto before = statOf(configPath);

        ConfigFile::writeDesktopHost({.virtualDisplay = false}, configPath);

        const auto after = statOf(configPath);
        EXPECT_EQ(readFile(configPath), text);
        // The same inode rules out that the file was replaced by a renamed copy with equal
        // contents.
        EXPECT_EQ(after.st_ino, before.st_ino) << text;
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec) << text;
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << text;
        // The mode stays 0640: permissions are narrowed to 0600 when text is really written, not
        // on a write that changes nothing.
        EXPECT_EQ(after.st_mode & 07777, 0640u) << text;
    }
}

TEST_F(DesktopHostFile, WriteWaitsForTheConfigurationLock) {
    seed("[desktop]\nvirtual_display = false\n");
    const ConfigFile holder{configPath};
    // Two promises order the threads: `locked` tells the test that the lock is held, and `release`
    // tells the holder to let go. Without waiting for the first, the writer could start before the
    // lock is taken.
    std::promise<void> locked;
    std::promise<void> release;
    auto holding = std::async(std::launch::async, [&] {
        holder.withConfigLock([&] {
            locked.set_value();
            release.get_future().wait();
        });
    });
    locked.get_future().wait();

    auto writing = std::async(std::launch::async,
                              [&] { ConfigFile::writeDesktopHost({.virtualDisplay = true}, configPath); });
    // A write that ignored the lock would normally be done well within 300 ms. This has to be an
    // EXPECT: leaving the test here would skip `release.set_value()`, and the destructors of the
    // `std::async` futures would then wait forever.
    EXPECT_EQ(writing.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(readFile(configPath), "[desktop]\nvirtual_display = false\n");

    // The release must come before both `get` calls, since neither task can finish while the lock
    // is held. `get` also rethrows an exception raised in the task.
    release.set_value();
    holding.get();
    writing.get();
    EXPECT_EQ(readFile(configPath), "[desktop]\nvirtual_display = true\n");
}

TEST_F(DesktopHostFile, WritesThroughASymbolicLinkToItsTarget) {
    const auto realDirectory = home.path() / "dotfiles";
    std::filesystem::create_directories(realDirectory);
    writeFile(realDirectory / "zendrova.toml", "a = 1\n");
    std::filesystem::create_directories(configPath.parent_path());
    // The relative target is resolved from the directory holding the link, so from `.zendrova` it
    // leads to `dotfiles` in the temporary home.
    std::filesystem::create_symlink("../dotfiles/zendrova.toml", configPath);

    EXPECT_EQ(ConfigFile::readDesktopHost(configPath), DesktopHostSettings{});
    ConfigFile::writeDesktopHost({.virtualDisplay = true}, configPath);

    // Renaming a new file over `configPath` would have turned the link into a regular file. The
    // link and its relative target must survive, while the text and the 0600 mode land on the file
    // it points to.
    EXPECT_TRUE(std::filesystem::is_symlink(configPath));
    EXPECT_EQ(std::filesystem::read_symlink(configPath), "../dotfiles/zendrova.toml");
    EXPECT_EQ(readFile(realDirectory / "zendrova.toml"), "a = 1\n\n[desktop]\nvirtual_display = true\n");
    EXPECT_EQ(modeOf(realDirectory / "zendrova.toml"), 0600u);
    EXPECT_EQ(ConfigFile::readDesktopHost(configPath), DesktopHostSettings{true});
    // A count of one also shows that the lock file is not created beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(realDirectory), {}), 1) << "no temporary file left";
}

TEST_F(DesktopHostFile, LockThatCannotBeOpenedFailsAndLeavesTheFile) {
    seed("a = 1\n");
    std::filesystem::create_directory(configPath.string() + ".lock");  // a directory cannot be opened read-write
    // Caught by hand because the error value is compared, including the errno it carries;
    // EXPECT_THROW would check just the type.
    try {
        ConfigFile::writeDesktopHost({.virtualDisplay = true}, configPath);
        FAIL() << "expected lockFailed";
    } catch (const ConfigFileError& error) {
        EXPECT_EQ(error, ConfigFileError::lockFailed(EISDIR));
    }
    EXPECT_EQ(readFile(configPath), "a = 1\n");
}

// The byte 0xFF cannot occur in valid UTF-8. Writing has to fail as well as reading, because
// splicing starts from the text already in the file.
TEST_F(DesktopHostFile, UnreadableTextIsAnError) {
    seed("[desktop]\nvirtual_display = \"\xff\"\n");
    EXPECT_THROW(ConfigFile::readDesktopHost(configPath), std::system_error);
    EXPECT_THROW(ConfigFile::writeDesktopHost({.virtualDisplay = true}, configPath), std::system_error);
}

}  // namespace
}  // namespace zendrova
