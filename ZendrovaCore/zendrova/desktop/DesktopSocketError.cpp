/*
 * Turns a desktop socket failure into the text its exception carries, while the typed case stays
 * available to callers that branch on it. The visitor has no catch-all, so a new alternative in
 * the variant does not compile until it is given a message here.
 */
#include "zendrova/desktop/DesktopSocketError.hpp"

#include "zendrova/common/Overloaded.hpp"

namespace zendrova {

namespace {
std::string describe(const DesktopSocketError::Case& value) {
    using E = DesktopSocketError;
    return std::visit(
        Overloaded{
            [](const E::EndOfStream& c) {
                return std::string(c.midRecord ? "desktop connection ended inside a record"
                                               : "desktop connection ended");
            },
            [](const E::Oversized& c) {
                return "desktop record of kind " + std::to_string(c.kind) + " announces " + std::to_string(c.length) +
                       " bytes, more than the " + std::to_string(c.max) + " allowed";
            },
            [](const E::ReadFailed& c) { return c.message; },
            [](const E::WriteFailed& c) { return c.message; },
            [](const E::EmptyFrame&) { return std::string("empty desktop frame"); },
            [](const E::Closed&) { return std::string("desktop socket closed"); },
        },
        value);
}
}  // namespace

// The base class is built before value_, so describe() reads the case while it is still intact and
// only then is it moved into the member.
DesktopSocketError::DesktopSocketError(Case value) : Error(describe(value)), value_(std::move(value)) {}

}  // namespace zendrova
