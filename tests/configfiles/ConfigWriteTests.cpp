/*
 * Drives writes, splices and removals of one named [[peer]] block in a TOML configuration file.
 * Most tests seed the text, make one call on the fixture's file, which is bound to the name
 * "work", and compare the whole resulting text with what PeerBlockRenderer gives for the expected
 * settings, so a change in the rendering moves both sides together. The renderer's own bytes are
 * pinned only by the digest in the fingerprint test. Refused writes must throw a particular
 * ConfigFileError and leave the text as it was. Helpers such as splice and locateBlock work on
 * strings alone, while write and writeWithReceipt go through the file on disk.
 */
#include "ConfigFileFixture.hpp"

#include "zendrova/configuration/ConfigFileError.hpp"
#include "zendrova/configuration/DesktopHostSettings.hpp"
#include "zendrova/configuration/SettingsStore.hpp"
#include "zendrova/configuration/TOML.hpp"
#include "zendrova/configuration/ConfigFileEdits.hpp"

#include <sys/stat.h>

#include <functional>
#include <regex>

namespace zendrova {
namespace {

using test::ConfigFileFixture;
using Intent = ConfigMembershipIntent;
using Endpoints = std::vector<std::string>;

// The empty third argument means that no entries are carried over from an older block, so this is
// the text of a block written for the first time.
std::string rendered(const PeerSettings& settings, const std::string& password) {
    return PeerBlockRenderer::render(settings, password, {});
}

TEST_F(ConfigFileFixture, FirstWriteProducesExactlyTheRenderedBlock) {
    const auto receipt = file.writeWithReceipt(settingsFor("work", {" rv.example:6800 "}), "pw", std::nullopt, Intent::any);
    const auto stored = settingsFor("work", {"zendrova://rv.example"});
    EXPECT_EQ(receipt.settings, stored);
    EXPECT_EQ(receipt.password, "pw");
    EXPECT_EQ(receipt.fingerprint, SettingsStore::fingerprint(stored, "pw"));
    EXPECT_EQ(contents(), rendered(stored, "pw"));
    // The file holds the password, so it and its lock file are open to the owner alone, and so is
    // the directory that the first write creates for them.
    EXPECT_EQ(modeOf(configPath), 0600u);
    EXPECT_EQ(modeOf(configPath.parent_path()), 0700u);
    EXPECT_EQ(modeOf(file.lockFile()), 0600u);
}

// Exactly one line feed is put before the block unless the text is empty or already ends in a
// blank line. Thus "a = 1\n" gains a blank line, while "a = 1" only has its own line ended and the
// block follows directly.
TEST_F(ConfigFileFixture, NewBlockIsSeparatedByOneBlankLine) {
    const auto block = rendered(settingsFor("work", {"zendrova://rv.example"}), "pw");
    struct Case {
        std::string before, after;
    };
    const Case cases[] = {
        {"a = 1\n", "a = 1\n\n" + block},
        {"a = 1\n\n", "a = 1\n\n" + block},
        {"a = 1", "a = 1\n" + block},
        {"", block},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splice(file, c.before, settingsFor("work", {"zendrova://rv.example"}), "pw"), c.after);
    }
}

// A write that changes nothing must not replace the file, yet must still put its mode back to
// 0600. The mode is loosened and the modification time set far back first, so that both effects
// can be told apart afterwards.
TEST_F(ConfigFileFixture, UnchangedWriteOnlyResetsPermissions) {
    giveMemberList("work");
    file.write(settingsFor("work"), "pw");
    const auto before = contents();
    ::chmod(configPath.c_str(), 0644);
    // The two entries are the access and the modification time, both far in the past. Any rewrite
    // would stamp the file with the present time, so finding this value again shows that the
    // content was not written.
    const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, configPath.c_str(), past, 0), 0);
    const auto inode = std::filesystem::status(configPath).type();

    // The settings' own endpoint list is ignored for an existing block, and an absent password
    // keeps the stored one.
    const auto receipt = file.writeWithReceipt(settingsFor("work", {"other.example"}), std::nullopt, std::nullopt, Intent::existing);
    EXPECT_EQ(receipt.settings.rendezvousEndpoints, Endpoints{"zendrova://rv.example"});
    EXPECT_EQ(receipt.password, "pw");
    struct stat info {};
    ASSERT_EQ(::stat(configPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'000'000'000);
    // The mask 07777 strips the file type bits from st_mode and leaves the permission bits,
    // including set-id and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(std::filesystem::status(configPath).type(), inode);

    // A new password is a change.
    file.write(settingsFor("work"), "new");
    // The counterpart to the check above: a real change has to move the modification time, which
    // shows that the old stamp is a usable sign of an unwritten file.
    ASSERT_EQ(::stat(configPath.c_str(), &info), 0);
    EXPECT_NE(info.st_mtim.tv_sec, 1'000'000'000);
}

// Entries the renderer does not produce itself are carried in their file order with their text
// unchanged, including quote style and the line breaks inside an array. The comment line and
// allow_shell are not carried. Everything outside the block, here "top" and [after], must keep its
// bytes.
TEST_F(ConfigFileFixture, RewriteCarriesUnownedEntriesAndDropsRetiredOnes) {
    seed("top = 1\n"
         "[[peer]]\n"
         "name = \"work\"\n"
         "# a comment that goes\n"
         "zeta = 'z'\n"
         "mesh_id = \"abc\"\n"
         "allow_shell = true\n"
         "rendezvous_endpoints = [\"zendrova://rv.example\"]\n"
         "shell_access = \"off\"\ndesktop_access = \"off\"\nfiles_access = \"off\"\n"
         "files_write_access = \"off\"\nports_access = \"off\"\n"
         "alpha = [\n  1,\n  2,\n]\n"
         "\n"
         "[after]\n"
         "b = 2\n");
    // The retired key alone forces a rewrite although the settings are those stored.
    const auto current = file.readBlock(settingsFor("work"))->settings;
    // The check looks at the text of the block and not at the settings read from it, so a block
    // can need a rewrite even when its settings would compare equal.
    EXPECT_TRUE(blockNeedsRewrite(file, contents()));
    file.write(current, std::nullopt);
    // The block is replaced where it stood, with no blank line put in before it, and the old blank
    // line before [after] goes with the replaced text. The empty password is expected because the
    // old block has none and the write passed none.
    EXPECT_EQ(contents(), "top = 1\n" + PeerBlockRenderer::render(current, "",
                                                                  {"zeta = 'z'", "mesh_id = \"abc\"",
                                                                   "alpha = [\n  1,\n  2,\n]"}) +
                              "[after]\nb = 2\n");
    // One rewrite has to be enough: if the renderer's own output still counted as outdated, the
    // block would be rewritten again and again.
    EXPECT_FALSE(blockNeedsRewrite(file, contents()));
}

// Each text differs from an up-to-date block in one respect, so a failing row points to the rule
// that broke. A web service table, a retired key, a missing access key or an unknown level is
// enough by itself to ask for a rewrite.
TEST_F(ConfigFileFixture, BlocksThatNeedRewrite) {
    // All five access keys with accepted levels. The last value is in single quotes, so the rows
    // that expect false also show that TOML literal strings are read like basic ones.
    const std::string access =
        "shell_access = \"off\"\ndesktop_access = \"owner\"\nfiles_access = \"admin\"\n"
        "files_write_access = \"member\"\nports_access = 'off'\n";
    struct Case {
        std::string text;
        bool needs;
    };
    const Case cases[] = {
        {"[[peer]]\nname = \"other\"\n", false},  // no block of ours
        {"[[peer]]\nname = \"work\"\n" + access, false},
        {"[[peer]]\nname = \"work\"\n" + access + "[[peer.web_service]]\nport = 1\n", true},
        {"[[peer]]\nname = \"work\"\n" + access + "relay_url = \"x\"\n", true},
        {"[[peer]]\n", false},                                                 // "default", not ours
        {"[[peer]]\nname = \"work\"\nshell_access = \"off\"\n", true},        // access keys missing
        {"[[peer]]\nname = \"work\"\n" + access + "ports_access = \"all\"\n", true},  // not a level
    };
    for (const auto& c : cases) {
        EXPECT_EQ(blockNeedsRewrite(file, c.text), c.needs) << c.text;
    }
    // The bare "[[peer]]" gave false for "work" in the table. A block without a name belongs to
    // "default", and for that instance the missing access keys count.
    const ConfigFile defaultFile{configPath, "default"};
    EXPECT_TRUE(blockNeedsRewrite(defaultFile, "[[peer]]\n"));  // no entries at all
}

// A [[peer.web_service]] table belongs to the nearest [[peer]] above it, even with another table
// in between: port 82 follows [misc] but still counts to the second "work" block. Port 81 belongs
// to "home" and must survive both the splice and the removal.
TEST_F(ConfigFileFixture, DuplicateBlocksCollapseIntoTheFirst) {
    const std::string text =
        "[[peer]]\nname = \"work\"\nmesh_id = \"1\"\n"
        "[[peer.web_service]]\nport = 80\n"
        "[[peer]]\nname = \"home\"\n"
        "[[peer.web_service]]\nport = 81\n"
        "[[peer]]\nname = \"work\"\nmesh_id = \"2\"\n"
        "[misc]\n"
        "[[peer.web_service]]\nport = 82\n";
    const auto located = locateBlock(file, text);
    // An assertion that ends the test is needed here, because the lines below dereference the
    // optional.
    ASSERT_TRUE(located);
    // Only the first matching block is returned as the block, while the web services are gathered
    // from all blocks of that name, here ports 80 and 82.
    EXPECT_EQ(located->block, "[[peer]]\nname = \"work\"\nmesh_id = \"1\"\n");
    EXPECT_EQ(located->webServices, (std::vector<std::string>{"[[peer.web_service]]\nport = 80\n",
                                                               "[[peer.web_service]]\nport = 82\n"}));

    const auto settings = settingsFor("work", {"zendrova://rv.example"});
    // The new block takes the place of the first "work" block and carries only that block's
    // entries: mesh_id "1" stays and "2" is lost with the duplicate. The rest keeps its order, so
    // [misc] moves up behind the web service of "home".
    EXPECT_EQ(splice(file, text, settings, "pw"),
              PeerBlockRenderer::render(settings, "pw", {"mesh_id = \"1\""}) +
                  "[[peer]]\nname = \"home\"\n[[peer.web_service]]\nport = 81\n[misc]\n");
    EXPECT_EQ(removingOurBlock(file, text), "[[peer]]\nname = \"home\"\n[[peer.web_service]]\nport = 81\n[misc]\n");
    // Without a block of this name the text comes back byte for byte, and a missing final line
    // feed is not added.
    EXPECT_EQ(removingOurBlock(file, "[[peer]]\nname = \"home\"\n"), "[[peer]]\nname = \"home\"\n");
    EXPECT_EQ(removingOurBlock(file, "a = 1"), "a = 1");
}

TEST_F(ConfigFileFixture, EscapedQuotesInACarriedStringStayInsideIt) {
    // One string whose text looks like the end of the string and a second "work" block.
    const std::string note = "note = \"\"\"\nabc\\\"\"\"\n[[peer]]\nname = \"work\"\n\"\"\"";
    // In the TOML text the string contains a backslash and three quotes. The backslash escapes the
    // first, so only two bare quotes remain and the string goes on. A scanner that ignored the
    // escape would end it there and take the following [[peer]] for a real block, cutting the
    // string in two on a splice or removal.
    const std::string text = "[[peer]]\nname = \"work\"\n" + note + "\n[[peer]]\nname = \"home\"\n";
    const auto settings = settingsFor("work", {"zendrova://rv.example"});
    const auto spliced = splice(file, text, settings, "pw");
    EXPECT_EQ(spliced, PeerBlockRenderer::render(settings, "pw", {note}) + "[[peer]]\nname = \"home\"\n");
    EXPECT_EQ(ConfigFile::peerInstances(spliced), (std::vector<std::string>{"work", "home"}));
    // The value starts at "abc" because TOML drops a line feed right after the opening quotes, and
    // the escaped quote is decoded, so three plain quotes appear in it.
    EXPECT_EQ(TOML::values(spliced).at("note"), "abc\"\"\"\n[[peer]]\nname = \"work\"\n");
    EXPECT_EQ(removingOurBlock(file, text), "[[peer]]\nname = \"home\"\n");
}

TEST_F(ConfigFileFixture, EndpointsAreCanonicalAndDeduplicated) {
    struct Case {
        Endpoints given, stored;
    };
    const Case cases[] = {
        {{" ZENDROVA://Host:6800 ", "quic://Host", "rstun://Host:6800", "Host", "Host:6801", "host"},
         {"zendrova://Host", "zendrova://Host:6801", "zendrova://host"}},
        {{"", "  ", "[::1]:6800/x", "\n[::1]/x"}, {"zendrova://[::1]/x"}},
    };
    for (const auto& c : cases) {
        // The list under test goes in as the explicit edit, the third argument, and so replaces
        // the one in the settings.
        const auto receipt = file.writeWithReceipt(settingsFor("work"), "pw", c.given, Intent::any);
        EXPECT_EQ(receipt.settings.rendezvousEndpoints, c.stored);
        EXPECT_EQ(file.readPeerBlock()->rendezvousEndpoints, c.stored);
        // Without this the next row would edit the block left by the previous one instead of
        // making a first write.
        std::filesystem::remove(configPath);
    }
}

// Each case sets up the file and the call so that several refusals apply at once; the first
// in the transaction's order wins and the file stays as it was.
TEST_F(ConfigFileFixture, RefusalsComeInTheirOrderAndLeaveTheFileAlone) {
    // This block has no mesh_id and no member list was set up for it, which is what the
    // noMemberList refusal reports. The other block has a mesh_id and passes that check, but its
    // endpoint list is empty.
    const std::string legacy = "[[peer]]\nname = \"work\"\nrendezvous_endpoints = [\"zendrova://a\"]\n";
    const std::string current = "[[peer]]\nname = \"work\"\nmesh_id = \"m\"\nrendezvous_endpoints = []\n";
    // These settings are wrong twice, with no endpoints and with port "0", so that the rows can
    // show which of the checks comes first.
    auto badPorts = settingsFor("work", {});
    badPorts.exposePorts = {"0"};
    struct Case {
        const char* what;
        std::string text;
        PeerSettings settings;
        std::optional<Endpoints> edit;
        Intent intent;
        ConfigFileError expected;
    };
    // The order that the rows establish is member list, then existence against the intent, then
    // endpoints, then ports. A blank edit ends up as an empty list and is refused like a stored
    // empty one. Only the last row supplies a usable endpoint, so only there is the bad port
    // reached.
    const Case cases[] = {
        {"legacy block before exists", legacy, badPorts, Endpoints{}, Intent::create, ConfigFileError::noMemberList("work")},
        {"exists before endpoints", current, badPorts, Endpoints{}, Intent::create, ConfigFileError::instanceExists("work")},
        {"missing before endpoints", "", badPorts, Endpoints{}, Intent::existing, ConfigFileError::instanceMissing("work")},
        {"stored list empty", current, badPorts, std::nullopt, Intent::any, ConfigFileError::missingRendezvous("work")},
        {"blank edit", current, settingsFor("work"), Endpoints{" ", "\n"}, Intent::any, ConfigFileError::missingRendezvous("work")},
        {"ports last", current, badPorts, Endpoints{"a"}, Intent::any, ConfigFileError::invalidExposePorts("invalid port in '0'")},
    };
    for (const auto& c : cases) {
        seed(c.text);
        try {
            file.writeWithReceipt(c.settings, "pw", c.edit, c.intent);
            // This records a failure without throwing, so the check of the file's text and the
            // remaining rows still run.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const ConfigFileError& error) {
            EXPECT_EQ(error, c.expected) << c.what << ": " << error.what();
        }
        EXPECT_EQ(contents(), c.text) << c.what;
    }
}

// Text that ends inside an unterminated multi-line string or array swallows whatever is put after
// it: each write reads its new text back first and refuses, leaving the file as it was, rather
// than report an edit that no reader would find.
TEST_F(ConfigFileFixture, WritesThatWouldNotReadBackAreRefused) {
    const std::string home = "[[peer]]\nname = \"home\"\nmesh_id = \"m\"\nrendezvous_endpoints = [\"zendrova://rv\"]\n";
    // These cover an open basic string, an open array and an open literal string. The last one
    // ends in a line feed, which does not close a multi-line string.
    const std::string endings[] = {"note = \"\"\"never closed", "list = [1,", "note = '''never closed\n"};
    struct Edit {
        const char* what;
        std::function<void()> run;
    };
    // The desktop option is written by a static function that takes only a path, and it must
    // refuse just as the writes of a peer block do.
    const Edit edits[] = {
        {"create", [&] { file.write(settingsFor("work"), "pw", std::nullopt, Intent::create); }},
        {"plain write", [&] { file.write(settingsFor("work"), "pw"); }},
        {"desktop option", [&] { ConfigFile::writeDesktopHost({.virtualDisplay = true}, configPath); }},
    };
    const auto expected = ConfigFileError::uneditableText(configPath.string());
    for (const auto& ending : endings) {
        for (const auto& edit : edits) {
            const auto text = home + ending;
            seed(text);
            try {
                edit.run();
                ADD_FAILURE() << edit.what << " after " << ending << ": accepted";
            } catch (const ConfigFileError& error) {
                EXPECT_EQ(error, expected) << edit.what << " after " << ending << ": " << error.what();
            }
            EXPECT_EQ(contents(), text) << edit.what << " after " << ending;
            // A refused write must not leave its temporary file behind in the configuration
            // directory either.
            for (const auto& entry : std::filesystem::directory_iterator(configPath.parent_path())) {
                EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
            }
        }
    }
    EXPECT_STREQ(expected.what(), ("mesh configuration '" + configPath.string() +
                                   "' cannot be edited safely: its text ends inside an unterminated string or array")
                                      .c_str());

    // A block before the unterminated text is still rewritten in place, and read back.
    seed(home + endings[0]);
    const ConfigFile homeFile{configPath, "home"};
    homeFile.write(settingsFor("home"), "new");
    EXPECT_EQ(homeFile.readPeerBlock()->password, "new");
    EXPECT_EQ(ConfigFile::peerInstancesAt(configPath), std::vector<std::string>{"home"});
}

// The two blocks differ only in the mesh_key line, and the member list is present for both. The
// second write succeeds, so the key alone causes the refusal.
TEST_F(ConfigFileFixture, MeshKeyBlocksAreRefusedEvenWithMemberList) {
    giveMemberList("work");
    seed("[[peer]]\nname = \"work\"\nmesh_key = \"k\"\nrendezvous_endpoints = [\"a\"]\n");
    EXPECT_THROW(file.write(settingsFor("work"), "pw"), ConfigFileError);
    seed("[[peer]]\nname = \"work\"\nrendezvous_endpoints = [\"a\"]\n");
    EXPECT_NO_THROW(file.write(settingsFor("work"), "pw"));
}

// A second instance is added behind the first, so the names are listed in the order of their
// creation. A name containing a slash is refused.
TEST_F(ConfigFileFixture, CreateAndExistingIntents) {
    file.write(settingsFor("work"), "pw", std::nullopt, Intent::create);
    EXPECT_EQ(ConfigFile::peerInstancesAt(configPath), std::vector<std::string>{"work"});
    const ConfigFile home{configPath, "home"};
    home.write(settingsFor("home"), "pw2", std::nullopt, Intent::create);
    EXPECT_EQ(ConfigFile::peerInstancesAt(configPath), (std::vector<std::string>{"work", "home"}));
    const ConfigFile bad{configPath, "a/b"};
    EXPECT_THROW(bad.write(settingsFor("a/b"), "pw", std::nullopt, Intent::create), ConfigFileError);
}

// The fingerprint is taken over the rendered text, so an absent and an empty dial URL, which
// render alike, must give the same value, while another password gives a different one.
TEST_F(ConfigFileFixture, FingerprintFollowsWhatTheBlockShows) {
    auto absent = settingsFor("work");
    auto empty = absent;
    empty.rendezvousDialURL = "";
    const auto print = SettingsStore::fingerprint(absent, "pw");
    // SHA-256 gives 32 bytes, hence 64 digits, and regex_match accepts only a match of the whole
    // string.
    EXPECT_TRUE(std::regex_match(print, std::regex("[0-9a-f]{64}"))) << print;
    EXPECT_EQ(SettingsStore::fingerprint(empty, "pw"), print);
    EXPECT_NE(SettingsStore::fingerprint(absent, "pw2"), print);
    // SHA-256 of the rendered block, as sha256sum gives it.
    EXPECT_EQ(SettingsStore::fingerprint(PeerSettings(""), ""),
              "c9da9006731cdf72916048e34cac5140b79c53ea5c2fc2913ef135b204481f91")
        << PeerBlockRenderer::render(PeerSettings(""), "", {});
}

}  // namespace
}  // namespace zendrova
