/*
 * Checks how the command line tool is located and how its version text is read and ordered.
 * Candidate paths come from the environment and the home directory; resolve then filters them by
 * an executable test and compares the versions that a probe reports. FakeWorld supplies both
 * callbacks from tables and records the probes, so the tests can check their order as well as the
 * chosen path. Because resolve is a coroutine, runResolve drives it on an io_context and hands
 * back its path or rethrows its exception. Fixture tests repeat the work with real shell scripts.
 */
#include "zendrova/lifecycle/CLIResolver.hpp"

#include "fixtures/FakeCompanion.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <pthread.h>

#include <exception>
#include <map>
#include <set>

namespace zendrova {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Builds an expected version from its numbers and pre-release identifiers. Build metadata has no
// place in it, since parsing checks that metadata and then drops it.
CLIVersion v(std::vector<std::int64_t> core, std::vector<std::string> prerelease = {}) {
    return {std::move(core), std::move(prerelease)};
}

TEST(CLIResolver, ParsesTheVersionLine) {
    struct Case {
        std::string text;
        std::optional<CLIVersion> version;
    };
    // The first line that is not blank decides, after trimming, so the blank lines before 0.0.12
    // and the line after it change nothing. The core needs exactly three numbers that fit a 64-bit
    // integer, which 99999999999999999999 does not. Hyphens after the first belong to the
    // pre-release, so 0.0.0-- has the one identifier "-". A leading zero spoils the pre-release
    // identifier 01 but not the build identifier 007.
    const Case cases[] = {
        {"zendrova 1.4.0-rc.1+build.7\n", v({1, 4, 0}, {"rc", "1"})},
        {"zendrova 1.4.0", v({1, 4, 0})},
        {"\r\n\n  zendrova\t0.0.12  \nsecond line", v({0, 0, 12})},
        {"zendrova 2.0.0-x-y.0.a-1", v({2, 0, 0}, {"x-y", "0", "a-1"})},
        {"zendrova\u00a01.2.3", v({1, 2, 3})},  // a no-break space is white space
        {"zendrova 1.4", std::nullopt},
        {"zendrova 1.4.0 extra", std::nullopt},
        {"zendrova 1.4.0-01", std::nullopt},
        {"zendrova v1.4.0", std::nullopt},
        {"zendrova 01.4.0", std::nullopt},
        {"zendrova 1.4.0-", std::nullopt},
        {"zendrova 1.4.0+", std::nullopt},
        {"zendrova 1.4.0-rc..1", std::nullopt},
        {"zendrova 99999999999999999999.0.0", std::nullopt},
        {"other 1.4.0", std::nullopt},
        {"Zendrova 1.4.0", std::nullopt},
        {"1.4.0", std::nullopt},
        {"", std::nullopt},
        {"\n\u2028\n", std::nullopt},
        {"zendrova\u20281.4.0", std::nullopt},  // a line separator ends the first line
        {"zendrova 1.4.0-rc+b.1", v({1, 4, 0}, {"rc"})},
        {"zendrova 1.0.0+x-y.007", v({1, 0, 0})},  // build identifiers may have leading zeros
        {"zendrova 0.0.0--", v({0, 0, 0}, {"-"})},
        {"zendrova 1.4.0+a+b", std::nullopt},
        {"zendrova 1.4.0-rc.", std::nullopt},
        {"zendrova 1.4.0+build..x", std::nullopt},
        {"zendrova 1.0.0-+x", std::nullopt},
        {"zendrova 1.4.0.1", std::nullopt},
        {"zendrova 1..4", std::nullopt},
        {"zendrova 1.4.0-rc_1", std::nullopt},
        {"zendrova .1.4.0", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLIResolver::parseVersion(c.text), c.version) << c.text;
    }
}

// Runs `body` on a thread with a 64 KiB stack.
void onSmallStack(void (*body)()) {
    // POSIX threads are used directly because std::thread offers no way to set a stack size.
    pthread_attr_t attributes;
    ASSERT_EQ(::pthread_attr_init(&attributes), 0);
    ASSERT_EQ(::pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(::pthread_create(
                  &thread, &attributes,
                  [](void* argument) -> void* {
                      // The function pointer travels through the void pointer argument, so the
                      // body must be a plain function or a lambda without captures. The join below
                      // keeps the caller waiting until the body has finished.
                      reinterpret_cast<void (*)()>(argument)();
                      return nullptr;
                  },
                  reinterpret_cast<void*>(body)),
              0);
    ::pthread_attr_destroy(&attributes);
    ::pthread_join(thread, nullptr);
}

TEST(CLIResolver, ParsesALongVersionWordOnASmallStack) {
    // The most the probe reads is 4,096 bytes; a word that long must neither crash nor recurse.
    onSmallStack([] {
        // The text is 15 + 4000 + 1 + 60 = 4076 bytes, just under the limit, with nearly all of it
        // in one identifier.
        const std::string pre(4000, 'a');
        const auto parsed = CLIResolver::parseVersion("zendrova 1.2.3-" + pre + "+" + std::string(60, 'b'));
        EXPECT_EQ(parsed, v({1, 2, 3}, {pre}));
        std::string dotted = "zendrova 1.2.3-a";
        // This covers many short identifiers instead of one long one. The text starts at 16 bytes
        // and grows by 2 until it reaches 4090, which takes 2037 rounds and gives 2038 identifiers
        // with the first.
        while (dotted.size() < 4090) {
            dotted += ".a";
        }
        const auto many = CLIResolver::parseVersion(dotted);
        ASSERT_TRUE(many.has_value());
        EXPECT_EQ(many->prerelease.size(), 2038u);
        // The bad character comes last, so the parser must get through the whole long word before
        // it can refuse it.
        EXPECT_EQ(CLIResolver::parseVersion("zendrova 1.2.3-" + pre + "!"), std::nullopt);
        EXPECT_EQ(CLIResolver::parseVersion("zendrova " + std::string(4000, '1') + ".0.0"), std::nullopt);
    });
}

TEST(CLIVersion, OrdersBySemanticVersionPrecedence) {
    // Numeric identifiers compare as numbers, so rc.2 is below rc.10, and they rank below
    // alphabetic ones. A longer list wins when the shorter one is its prefix, yet a version with
    // no pre-release ranks above one that has it. The core decides first, so 1.4.9 is below
    // 1.5.0-rc.1.
    const std::pair<CLIVersion, CLIVersion> lowerThenHigher[] = {
        {v({1, 4, 0}, {"rc", "2"}), v({1, 4, 0}, {"rc", "10"})},
        {v({1, 4, 0}, {"alpha"}), v({1, 4, 0}, {"alpha", "1"})},
        {v({1, 4, 0}, {"1"}), v({1, 4, 0}, {"alpha"})},
        {v({1, 4, 0}, {"rc", "1"}), v({1, 4, 0})},
        {v({1, 4, 0}, {"alpha", "beta"}), v({1, 4, 0}, {"beta"})},
        {v({1, 4, 9}), v({1, 5, 0}, {"rc", "1"})},
        {v({1, 9, 0}), v({1, 10, 0})},
        {v({0, 9, 9}), v({1, 0, 0})},
    };
    for (const auto& [lower, higher] : lowerThenHigher) {
        EXPECT_LT(lower, higher);
        EXPECT_GT(higher, lower);
        EXPECT_NE(lower, higher);
    }
    EXPECT_EQ(v({1, 4, 0}, {"rc", "1"}) <=> v({1, 4, 0}, {"rc", "1"}), std::strong_ordering::equal);
    EXPECT_FALSE(v({1, 4, 0}) < v({1, 4, 0}));
}

TEST(CLIResolver, ListsCandidatesOnceEachWithLinksResolved) {
    test::TemporaryDirectory home;
    // The temporary directory may itself be reached through a link, so its resolved form is used
    // to match the resolved paths that candidates returns.
    const fs::path base = fs::weakly_canonical(home.path());
    test::writeProgram(base / "real/zendrova", "echo zendrova 1.0.0");
    fs::create_directories(base / ".local/bin");
    fs::create_symlink(base / "real/zendrova", base / ".local/bin/zendrova");

    const fs::path cwd = fs::current_path();
    // The relative ZENDROVA_CLI is resolved against the working directory, but the empty and
    // relative PATH entries yield no candidate. Duplicates are dropped after links are resolved,
    // and the first position is kept. Existence is not required, as the .cargo entry shows.
    const auto candidates = CLIResolver::candidates(
        {{"ZENDROVA_CLI", "tools/zendrova"},
         {"PATH", "/usr/local/bin::/usr/local/bin:relative/bin:" + (base / "real").string()}},
        base);
    const std::vector<fs::path> expected{
        fs::weakly_canonical(cwd / "tools/zendrova"),
        fs::weakly_canonical("/usr/local/bin/zendrova"),
        base / "real/zendrova",  // from PATH, and again through the .local/bin link
        base / ".cargo/bin/zendrova",
        "/opt/homebrew/bin/zendrova",
    };
    EXPECT_EQ(candidates, expected);

    // A relative home contributes nothing, so just the two fixed locations remain.
    EXPECT_EQ(CLIResolver::candidates({}, "relative-home"),
              (std::vector<fs::path>{"/opt/homebrew/bin/zendrova", fs::weakly_canonical("/usr/local/bin/zendrova")}));
}

class CLIProbeTest : public test::CompanionTest {
protected:
    fs::path tool(const std::string& name, std::string_view body) {
        return test::writeProgram(programs.path() / name / "zendrova", body);
    }
};

TEST_F(CLIProbeTest, ProbesARealTool) {
    // Unlike the agent helper's probe, this one passes the test process's environment on to the
    // child, and one script prints this value to show it.
    const test::ScopedEnvironment inherited("ZENDROVA_TEST_INHERITED", "2.1.0");
    struct Case {
        const char* name;
        std::string body;
        std::optional<CLIVersion> version;
    };
    // Valid text does not help if the exit status is non-zero, a signal ends the tool or the time
    // limit passes. Bad UTF-8 on the second line also spoils the good first line. In the long case
    // 14 bytes of text and 5000 spaces exceed the 4,096 that are read, and the cut output still
    // parses once trimmed. The last script uses exec so that the shell itself becomes the sleep
    // and leaves no separate child.
    const Case cases[] = {
        {"release", "[ \"$1\" = --version ] && echo 'zendrova 1.4.0-rc.1+build.7'", v({1, 4, 0}, {"rc", "1"})},
        {"inherits the environment", "echo \"zendrova $ZENDROVA_TEST_INHERITED\"", v({2, 1, 0})},
        {"failing", "echo 'zendrova 1.4.0'; exit 1", std::nullopt},
        {"killed", "echo 'zendrova 1.4.0'; kill -9 $$", std::nullopt},
        {"not UTF-8", "printf 'zendrova 1.4.0\\n\\377\\n'", std::nullopt},
        {"long output cut", "printf 'zendrova 1.4.0'; head -c 5000 /dev/zero | tr '\\0' ' '; echo; echo z",
         v({1, 4, 0})},
        {"never exits", "echo 'zendrova 1.4.0'; exec /bin/sleep 1000", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLIResolver::probeVersion(tool(c.name, c.body), 500ms), c.version) << c.name;
    }
    EXPECT_EQ(CLIResolver::probeVersion(programs.path() / "missing", 500ms), std::nullopt);
}

// The coroutine does not start until the context runs, so the signal's slot is attached before its
// first step. The completion handler writes to locals by reference, which is sound because run
// returns after the handler has been called.
fs::path runResolve(asio::io_context& context, asio::awaitable<fs::path> resolution,
                    asio::cancellation_signal* signal = nullptr) {
    std::exception_ptr failure;
    fs::path result;
    auto done = [&](std::exception_ptr error, fs::path chosen) {
        failure = error;
        result = std::move(chosen);
    };
    if (signal != nullptr) {
        asio::co_spawn(context, std::move(resolution), asio::bind_cancellation_slot(signal->slot(), done));
    } else {
        asio::co_spawn(context, std::move(resolution), done);
    }
    // Clears the stopped state left by an earlier run, without which run would return at once on a
    // reused context.
    context.restart();
    context.run();
    if (failure) {
        std::rethrow_exception(failure);
    }
    return result;
}

// Decides from tables of executable locations and versions, recording every probe.
struct FakeWorld {
    std::set<fs::path> executable;
    std::map<fs::path, CLIVersion> versions;
    std::vector<fs::path> probed;

    // Both callbacks capture this object's address, so the FakeWorld must stay in place and
    // outlive the resolution.
    CLIResolver::ExecutableTest isExecutable() {
        return [this](const fs::path& p) { return executable.contains(p); };
    }
    CLIResolver::VersionProbe version() {
        return [this](const fs::path& p) -> std::optional<CLIVersion> {
            // Recorded before the lookup, so a probe that finds no version is still counted.
            probed.push_back(p);
            const auto found = versions.find(p);
            return found == versions.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

TEST(CLIResolver, ChoosesByPreferenceAndVersion) {
    const fs::path bundled = "/app/bin/zendrova", a = "/a/zendrova", b = "/b/zendrova", c = "/c/zendrova";
    const fs::path sibling = "/app/zendrova", explicitLocation = "/explicit/zendrova";
    struct Case {
        const char* name;
        std::set<fs::path> executable;
        std::map<fs::path, CLIVersion> versions;
        std::optional<fs::path> bundled;
        std::optional<fs::path> explicitLocation;
        fs::path chosen;
        std::vector<fs::path> probed;
    };
    // An executable bundled copy is probed first, and a candidate must be strictly newer to
    // replace it: with 1.4.0 bundled and 1.5.0, 1.5.0 and 1.4.9 to choose from, the first 1.5.0
    // wins. If the bundled copy reports no version it is kept, even against 9.0.0, and the others
    // are not probed. Without an executable bundled copy the order is explicit location, sibling,
    // first executable candidate, and no version is read.
    const Case cases[] = {
        {"bundled, equal candidate", {bundled, a}, {{bundled, v({1, 4, 0})}, {a, v({1, 4, 0})}}, bundled,
         explicitLocation, bundled, {bundled, a}},
        {"newer candidate wins", {bundled, a, b, c},
         {{bundled, v({1, 4, 0})}, {a, v({1, 5, 0})}, {b, v({1, 5, 0})}, {c, v({1, 4, 9})}}, bundled, std::nullopt,
         a, {bundled, a, b, c}},
        {"bundled without version", {bundled, a}, {{a, v({9, 0, 0})}}, bundled, std::nullopt, bundled, {bundled}},
        {"non-executable candidates skipped", {bundled, b}, {{bundled, v({1, 0, 0})}, {a, v({2, 0, 0})}, {b, v({1, 1, 0})}},
         bundled, std::nullopt, b, {bundled, b}},
        {"bundled not executable: explicit", {a, explicitLocation, sibling}, {}, bundled, explicitLocation,
         explicitLocation, {}},
        {"then the sibling", {a, sibling}, {}, std::nullopt, explicitLocation, sibling, {}},
        {"then the first candidate", {b, c}, {}, std::nullopt, std::nullopt, b, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        FakeWorld world{testCase.executable, testCase.versions, {}};
        asio::io_context context;
        EXPECT_EQ(runResolve(context, CLIResolver::resolve(testCase.bundled, {a, b, c}, sibling,
                                                           testCase.explicitLocation, world.isExecutable(),
                                                           world.version())),
                  testCase.chosen);
        EXPECT_EQ(world.probed, testCase.probed);
    }
}

TEST(CLIResolver, ThrowsNotFoundWithItsMessage) {
    FakeWorld world;
    asio::io_context context;
    try {
        runResolve(context, CLIResolver::resolve(std::nullopt, {"/a/zendrova"}, "/app/zendrova", std::nullopt,
                                                 world.isExecutable(), world.version()));
        FAIL() << "resolved without any executable";
    } catch (const CLIResolverError& error) {
        EXPECT_EQ(error.value(), CLIResolverError::Case::notFound);
        // The full text is compared, so a change to the wording has to be made here as well.
        EXPECT_STREQ(error.what(),
                     "Couldn't find the zendrova CLI. Bundle it into the app (Scripts/build-cli.sh + make-app.sh) "
                     "or set the ZENDROVA_CLI environment variable to its path.");
    }
}

TEST(CLIResolver, StopsBeforeTheNextProbeWhenCancelled) {
    const fs::path bundled = "/app/bin/zendrova", a = "/a/zendrova", b = "/b/zendrova";
    FakeWorld world{{bundled, a, b}, {{bundled, v({1, 0, 0})}, {a, v({2, 0, 0})}}, {}};
    asio::cancellation_signal signal;
    auto probe = world.version();
    auto cancellingProbe = [&](const fs::path& p) {
        // The signal fires inside the probe of the second tool, while the resolution is under way.
        // That probe still completes and is recorded, but its newer 2.0.0 is not returned: resolve
        // throws operation_aborted before it reaches the third tool, which is executable and would
        // otherwise be probed.
        if (p == a) {
            signal.emit(asio::cancellation_type::terminal);
        }
        return probe(p);
    };
    asio::io_context context;
    try {
        runResolve(context,
                   CLIResolver::resolve(bundled, {a, b}, "/s", std::nullopt, world.isExecutable(), cancellingProbe),
                   &signal);
        FAIL() << "resolve ignored its cancellation";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::error_code(asio::error::operation_aborted));
    }
    EXPECT_EQ(world.probed, (std::vector<fs::path>{bundled, a}));
}

// Real tools: the bundled copy, a newer one on a PATH directory, and a link to the bundled copy
// that must never be probed.
TEST_F(CLIProbeTest, ResolvesAmongRealToolsWithoutProbingALinkToTheBundledCopy) {
    const auto bundled = tool("bundle", "echo 'zendrova 1.4.0'");
    const auto newer = tool("newer", "echo 'zendrova 1.5.0-rc.1'");
    fs::create_directories(programs.path() / "linked");
    fs::create_symlink(bundled, programs.path() / "linked/zendrova");

    std::vector<fs::path> probed;
    auto probe = [&](const fs::path& p) {
        probed.push_back(p);
        return CLIResolver::probeVersion(p, 5s);
    };
    asio::io_context context;
    // The link is passed in unresolved, so resolve itself has to notice that it leads to the
    // bundled copy. The pre-release 1.5.0-rc.1 still beats 1.4.0 because the core numbers decide
    // first.
    EXPECT_EQ(runResolve(context, CLIResolver::resolve(bundled, {programs.path() / "linked/zendrova", newer},
                                                       "/nowhere/zendrova", std::nullopt,
                                                       ChildProcess::isExecutableFile, probe)),
              newer);
    EXPECT_EQ(probed, (std::vector<fs::path>{bundled, newer}));
}

}  // namespace
}  // namespace zendrova
