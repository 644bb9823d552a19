/*
 * Raises one exception per table row and checks that a handler for the common base catches it with
 * the expected text. Some rows throw the exception object directly, while others go through a real
 * call such as parsing an invite or JSON. The rows share one try block, so a new exception type
 * needs just a new row.
 */
#include "zendrova/common/Error.hpp"
#include "zendrova/clipboard/ClipboardConduitDecodeError.hpp"
#include "zendrova/common/JsonExact.hpp"
#include "zendrova/common/JsonRecord.hpp"
#include "zendrova/configuration/ConfigFileError.hpp"
#include "zendrova/configuration/InviteURI.hpp"
#include "zendrova/control/ControlError.hpp"
#include "zendrova/desktop/DesktopEncodeError.hpp"
#include "zendrova/desktop/DesktopSocketError.hpp"
#include "zendrova/helper-protocol/HelperClient.hpp"
#include "zendrova/helper-protocol/TunRequestValidation.hpp"
#include "zendrova/lifecycle/CLIResolver.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace zendrova {
namespace {

// Each of the library's own exceptions, raised the way the library raises it: one handler for
// zendrova::Error catches it, and its text is still its own.
TEST(ErrorBase, EveryLibraryExceptionIsCaughtAsOneBaseWithItsText) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        // Empty means the exact wording is not fixed, and the text merely has to be non-empty.
        std::string what;
    };
    // In the JSON rows, the first text is cut off, "[]" parses but is not an object, and the byte
    // FF can never occur in UTF-8, so writing it fails.
    const Case cases[] = {
        {"configuration file", [] { throw ConfigFileError::instanceMissing("work"); },
         "peer instance 'work' does not exist"},
        {"control", [] { throw ControlError::notResponding(); }, "daemon not responding"},
        {"invite", [] { InviteURI::parse("zendrova://?n=x"); }, "invite names no rendezvous host"},
        {"desktop encoding", [] { throw DesktopEncodeError(DesktopEncodeField::text); }, "text"},
        {"desktop socket", [] { throw DesktopSocketError::closed(); }, "desktop socket closed"},
        {"clipboard conduit", [] { throw ClipboardConduitDecodeError::oversized(); },
         std::string(ClipboardConduitDecodeError::oversizedText)},
        {"command-line tool", [] { throw CLIResolverError(CLIResolverError::Case::notFound); },
         std::string(CLIResolverError::notFoundMessage)},
        {"TUN request", [] { throw TunRequestValidation::Error(TunRequestValidation::Failure::mtuOutOfRange); },
         std::string(TunRequestValidation::errorDescription(TunRequestValidation::Failure::mtuOutOfRange))},
        {"helper client", [] { throw HelperClientError(HelperClientError::Case::unreadableReply); },
         std::string(HelperClientError::unreadableReplyText)},
        {"JSON text", [] { json::parse("{\"a\":"); }, ""},
        {"JSON record", [] { json::ObjectReader(json::parse("[]")); }, "expected an object"},
        {"JSON writing", [] { json::compactExact(json::Value("\xFF")); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Without this, a row that raised nothing would pass unnoticed.
            ADD_FAILURE() << "nothing raised";
        } catch (const Error& error) {
            if (!c.what.empty()) {
                // Compares contents, since one side is a std::string.
                EXPECT_EQ(error.what(), c.what);
            } else {
                EXPECT_STRNE(error.what(), "");
            }
        } catch (const std::exception& error) {
            // Comes after the base handler, so it sees just the standard exceptions outside that
            // base and reports them under the row's name.
            ADD_FAILURE() << "raised outside the library's base: " << error.what();
        }
    }
    // The description accessor must give the same text as what() did above.
    EXPECT_EQ(ConfigFileError::instanceMissing("work").errorDescription(), "peer instance 'work' does not exist");
}

}  // namespace
}  // namespace zendrova
