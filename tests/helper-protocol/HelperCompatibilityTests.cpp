/*
 * Pins two decisions about the privileged helper as tables of inputs and answers.
 * ResidentHelperCompatibility::action weighs a status reply against the build the caller requires
 * and yields one Action. PrivilegedStatus::resolve reduces a registration state and two flags to
 * one status, which in turn supplies a note and says whether enabling is allowed. In both, the
 * order of the checks decides which answer wins when several could apply.
 */
#include "zendrova/helper-protocol/PrivilegedStatus.hpp"
#include "zendrova/helper-protocol/ResidentHelperCompatibility.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace zendrova {
namespace {

using ResidentHelperCompatibility::Action;

TEST(ResidentHelperCompatibility, TestsVersionThenLifecycleThenBuild) {
    // The row with version 2, draining and build 3 of 4 fails all three checks, and incompatible
    // must win; with version 1 the same values give retiring, not outdated. The lifecycle is
    // matched exactly, so an empty text or "Running" counts as retiring. The required build is a
    // minimum: 9 against 4 is compatible, 4 against 5 is outdated.
    const struct {
        std::uint16_t protocolVersion;
        const char* lifecycle;
        std::uint64_t build;
        std::uint64_t required;
        Action expected;
    } cases[] = {
        {1, "running", 4, 4, Action::compatible},
        {1, "running", 9, 4, Action::compatible},
        {1, "running", 4, 5, Action::outdated},
        {1, "running", 0, UINT64_MAX, Action::outdated},
        {1, "draining", 3, 4, Action::retiring},
        {1, "", 4, 4, Action::retiring},
        {1, "Running", 4, 4, Action::retiring},
        {2, "draining", 3, 4, Action::incompatible},
        {0, "running", 4, 4, Action::incompatible},
    };
    for (const auto& c : cases) {
        // The constructor takes the build before the lifecycle, the reverse of the table's
        // columns.
        const HelperStatusReply status(c.protocolVersion, c.build, c.lifecycle, UUID{});
        EXPECT_EQ(ResidentHelperCompatibility::action(status, c.required), c.expected)
            << c.protocolVersion << " " << c.lifecycle << " " << c.build << "/" << c.required;
    }
}

TEST(PrivilegedStatus, SigningThenLocationThenRegistration) {
    using R = HelperRegistrationState;
    // Signing is decided before location: with both flags false the answer is still unsignedBuild,
    // and no registration state, not even enabled, overrides either flag.
    for (const auto registration : {R::notRegistered, R::awaitingApproval, R::enabled, R::needsReapproval}) {
        EXPECT_EQ(PrivilegedStatus::resolve(registration, false, true), PrivilegedStatus::unsignedBuild);
        EXPECT_EQ(PrivilegedStatus::resolve(registration, false, false), PrivilegedStatus::unsignedBuild);
        EXPECT_EQ(PrivilegedStatus::resolve(registration, true, false), PrivilegedStatus::outsideApplications);
    }
    EXPECT_EQ(PrivilegedStatus::resolve(R::notRegistered, true, true), PrivilegedStatus::notRegistered);
    EXPECT_EQ(PrivilegedStatus::resolve(R::awaitingApproval, true, true), PrivilegedStatus::awaitingApproval);
    EXPECT_EQ(PrivilegedStatus::resolve(R::enabled, true, true), PrivilegedStatus::enabled);
    EXPECT_EQ(PrivilegedStatus::resolve(R::needsReapproval, true, true), PrivilegedStatus::needsReapproval);
}

TEST(PrivilegedStatus, NotesAndEnabling) {
    const struct {
        PrivilegedStatus status;
        std::optional<std::string_view> note;
        bool allowsEnabling;
    } cases[] = {
        {PrivilegedStatus::unsignedBuild, "TUN needs a signed build of the app (set CODESIGN_ID).", false},
        {PrivilegedStatus::outsideApplications, "Move the app to /Applications to enable TUN.", false},
        {PrivilegedStatus::notRegistered, "Enabling this installs a privileged helper (you\x27ll approve it once).",
         true},
        {PrivilegedStatus::awaitingApproval,
         "Approve the helper in System Settings \xE2\x86\x92 Login Items & Extensions.", false},
        {PrivilegedStatus::enabled, std::nullopt, true},
        {PrivilegedStatus::needsReapproval, "The privileged helper needs re-approval after the app moved.", true},
    };
    std::unordered_set<PrivilegedStatus> distinct;
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.note(), c.note) << int(c.status.value());
        EXPECT_EQ(c.status.allowsEnabling(), c.allowsEnabling) << int(c.status.value());
        distinct.insert(c.status);
    }
    // Two statuses that compared equal would shrink the set below the six rows.
    EXPECT_EQ(distinct.size(), 6u);
}

}  // namespace
}  // namespace zendrova
