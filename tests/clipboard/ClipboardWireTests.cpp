/*
 * Checks the clipboard conduit's formats in both directions: requests become JSON bodies behind a
 * length prefix, and event JSON is decoded into typed events or refused as malformed. Requests are
 * tested only outward and events only inward, so the expected strings in the tables, not a round
 * trip, define the format. Further tables fix how state strings and error codes map to cases, with
 * a fallback for unknown values, and how a control reply or a thrown failure is reduced to a claim
 * outcome. The tests share no mutable state and can run in any order.
 */
#include "zendrova/clipboard/ClipboardClaimOutcome.hpp"
#include "zendrova/clipboard/ClipboardConduitDecodeError.hpp"
#include "zendrova/clipboard/ClipboardConduitEvent.hpp"
#include "zendrova/clipboard/ClipboardConduitRequest.hpp"
#include "zendrova/clipboard/ClipboardConduitWire.hpp"
#include "zendrova/common/JsonExact.hpp"
#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlResponse.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace zendrova {
namespace {

using Request = ClipboardConduitRequest;
using Event = ClipboardConduitEvent;
using Outcome = ClipboardClaimOutcome::Case;

// Built from an iterator pair, so a zero byte in the middle is kept and does not end the string.
std::string asText(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The frame must hold at least four bytes, because the end iterator is formed without a check.
std::vector<std::uint8_t> prefixOf(const std::vector<std::uint8_t>& frame) {
    return {frame.begin(), frame.begin() + 4};
}

TEST(ClipboardConduitRequest, Bodies) {
    // The largest 64-bit id must come out digit for digit; a number that passed through a double
    // would end in 616 instead of 615.
    const std::pair<Request, std::string> cases[] = {
        {Request::Read{7}, R"({"Read":{"id":7}})"},
        {Request::Read{UINT64_MAX}, R"({"Read":{"id":18446744073709551615}})"},
        {Request::Write{1, "x"}, R"({"Write":{"id":1,"text":"x"}})"},
        // The solidus stays as it is; quote, backslash and control characters are escaped.
        {Request::Write{2, "a/b \"q\" \\ \n\t\x01"}, R"({"Write":{"id":2,"text":"a/b \"q\" \\ \n\t\u0001"}})"},
        // Non-ASCII travels as raw UTF-8.
        {Request::Write{3, "caf\u00e9 \u2713 \U0001F600"}, "{\"Write\":{\"id\":3,\"text\":\"caf\u00e9 \u2713 \U0001F600\"}}"},
        {Request::Write{4, ""}, R"({"Write":{"id":4,"text":""}})"},
        {Request::Rearm{}, R"({"Rearm":{}})"},
    };
    for (const auto& [request, json] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(request.body(), json);
        const auto frame = request.frame();
        // Fatal on a mismatch, since the next lines step four bytes into the frame and would run
        // past the end of a shorter one.
        ASSERT_EQ(frame.size(), json.size() + 4);
        EXPECT_EQ(asText({frame.begin() + 4, frame.end()}), json);
        const auto n = json.size();
        // The prefix counts the body alone, without its own four bytes, highest byte first. Each
        // cast keeps the low eight bits, so the 17-byte body for Read 7 gives 0, 0, 0, 17.
        EXPECT_EQ(prefixOf(frame), (std::vector<std::uint8_t>{std::uint8_t(n >> 24), std::uint8_t(n >> 16),
                                                             std::uint8_t(n >> 8), std::uint8_t(n)}));
    }
    EXPECT_EQ(Request(Request::Read{7}).body().size(), 17u);
    // Brace, quoted key (7 bytes), colon, empty braces, brace: twelve bytes behind the prefix.
    EXPECT_EQ(Request(Request::Rearm{}).frame(),
              (std::vector<std::uint8_t>{0, 0, 0, 0x0C, '{', '"', 'R', 'e', 'a', 'r', 'm', '"', ':', '{', '}', '}'}));
}

TEST(ClipboardConduitRequest, FrameLimit) {
    // The JSON around an empty text, 28 bytes long. Since 'a' needs no escape, each one adds a
    // single byte, and the text below fills the body to exactly maxFrame.
    const std::string envelope = R"({"Write":{"id":1,"text":""}})";
    const std::string fits(ClipboardConduitWire::maxFrame - envelope.size(), 'a');
    const auto frame = Request(Request::Write{1, fits}).frame();
    EXPECT_EQ(frame.size(), std::size_t{ClipboardConduitWire::maxFrame} + 4);
    // 0x00600400 is 6,292,480, the largest body length allowed. The limit applies to the body, so
    // the whole frame is four bytes longer.
    EXPECT_EQ(prefixOf(frame), (std::vector<std::uint8_t>{0x00, 0x60, 0x04, 0x00}));
    // One more 'a' makes the body 6,292,481 bytes, which must be reported as oversized and not as
    // malformed.
    try {
        (void)Request(Request::Write{1, fits + "a"}).frame();
        FAIL() << "a request one byte over the limit was framed";
    } catch (const ClipboardConduitDecodeError& error) {
        EXPECT_EQ(error.value(), ClipboardConduitDecodeError::Case::oversized);
    }
    // Escapes count: a text within maxText can still exceed the frame when every byte is escaped.
    const std::string escaped(ClipboardConduitWire::maxText, '\x01');
    EXPECT_EQ(Request(Request::Write{1, escaped}).body().size(), 6 * escaped.size() + envelope.size());
    EXPECT_NO_THROW((void)Request(Request::Write{1, escaped}).frame());
}

// Text that is not UTF-8 is refused whole, never sent with replacement characters.
TEST(ClipboardConduitRequest, TextThatIsNotUtf8CannotBeEncoded) {
    const char* const illFormed[] = {
        "caf\xC3",           // truncated sequence at the end
        "\x80tail",          // stray continuation byte
        "\xC0\xAF",          // overlong form of "/"
        "\xED\xA0\x80",      // UTF-16 surrogate
        "\xF4\x90\x80\x80",  // beyond U+10FFFF
        "ok\xFFok",          // byte that never occurs in UTF-8
    };
    for (const char* text : illFormed) {
        // PrintToString escapes the bytes that cannot be printed, which keeps the failure trace
        // readable for ill-formed text.
        SCOPED_TRACE(testing::PrintToString(std::string(text)));
        // Construction accepts the bad text; the refusal comes only when the request is encoded.
        // frame() lets the same EncodeError through, so callers can tell bad text from an
        // oversized body, which raises ClipboardConduitDecodeError.
        const Request request = Request::Write{1, text};
        EXPECT_THROW((void)request.body(), json::EncodeError);
        EXPECT_THROW((void)request.frame(), json::EncodeError);
    }
}

TEST(ClipboardConduitWire, FramesAnyPayloadUpToTheLimit) {
    const std::vector<std::uint8_t> payload{'{', '}'};
    EXPECT_EQ(ClipboardConduitWire::frame(payload), (std::vector<std::uint8_t>{0, 0, 0, 2, '{', '}'}));
    // An empty payload is still a frame: a zero length and nothing behind it.
    EXPECT_EQ(ClipboardConduitWire::frame({}), (std::vector<std::uint8_t>{0, 0, 0, 0}));
    const std::vector<std::uint8_t> tooLong(ClipboardConduitWire::maxFrame + 1, 'x');
    EXPECT_THROW((void)ClipboardConduitWire::frame(tooLong), ClipboardConduitDecodeError);
}

TEST(ClipboardConduitEvent, DecodesEveryKnownEvent) {
    // Decoding is strict about names but tolerant of additions. Member order and surrounding
    // blanks do not matter, extra members are skipped, and a missing seq equals a null one. An
    // unknown state keeps its text, and an error code without a case of its own, such as 0, 9 or
    // 65535, still yields a Failed event. An unknown event name, including "status" in lower case,
    // becomes Unrecognized instead of an error.
    const std::pair<std::string, Event> cases[] = {
        {R"({"Status":{"state":"active"}})", Event::Status{ClipboardSyncState::active(), std::nullopt}},
        {R"({"Status":{"state":"Active","seq":3}})", Event::Status{ClipboardSyncState("Active"), 3}},
        {R"({"Status":{"state":"paused","seq":null}})", Event::Status{ClipboardSyncState::paused(), std::nullopt}},
        {R"({"Changed":{"seq":18446744073709551615}})", Event::Changed{UINT64_MAX}},
        {R"({"Text":{"id":4,"text":"a\/b \u00e9"}})", Event::Text{4, "a/b \u00e9", std::nullopt}},
        {R"({"Text":{"seq":9,"text":"","id":0}})", Event::Text{0, "", 9}},
        {R"({"Written":{"id":5,"extra":[1,2]}})", Event::Written{5}},
        {R"({"Error":{"id":6,"code":3}})", Event::Failed{6, ClipboardOpError::Kind::code3}},
        {R"({"Error":{"id":6,"code":9}})", Event::Failed{6, ClipboardOpError::Kind::unrecognized}},
        {R"({"Error":{"id":6,"code":0}})", Event::Failed{6, ClipboardOpError::Kind::unrecognized}},
        {R"({"Error":{"id":6,"code":65535}})", Event::Failed{6, ClipboardOpError::Kind::unrecognized}},
        // A newer build's event, whatever its value.
        {R"({"Cleared":{"seq":1}})", Event::Unrecognized{}},
        {R"({"Future":null})", Event::Unrecognized{}},
        {R"({"status":{"state":"active"}})", Event::Unrecognized{}},
        {R"( {"Text" : {"id":1,"text":"x"}} )", Event::Text{1, "x", std::nullopt}},
    };
    for (const auto& [json, event] : cases) {
        SCOPED_TRACE(json);
        EXPECT_EQ(Event::decode(json), event);
    }
}

TEST(ClipboardConduitEvent, RefusesMalformedFrames) {
    // Known events must have an object as their value, with the required members in the right type
    // and range: 18446744073709551616 is one above the 64-bit maximum and 65536 one above the
    // 16-bit one. The single-member rule also covers unknown names, so "Cleared" given twice is
    // refused although one alone decodes as Unrecognized.
    const char* cases[] = {
        "",
        "not json",
        R"({"Changed":{"seq":1}} x)",
        R"([{"Changed":{"seq":1}}])",
        "42",
        R"("Changed")",
        "{}",
        R"({"Changed":{"seq":1},"Text":{"id":1,"text":"x"}})",
        // Repeated keys are two members, even though a JSON reader keeps only the last.
        R"({"Changed":{"seq":1},"Changed":{"seq":2}})",
        R"({"Written":{"id":1},"Written":{"id":1}})",
        R"({"Cleared":{},"Cleared":{}})",
        R"({"Changed":[1]})",
        R"({"Changed":null})",
        R"({"Changed":{}})",
        R"({"Changed":{"seq":-1}})",
        R"({"Changed":{"seq":18446744073709551616}})",
        R"({"Changed":{"seq":1.5}})",
        R"({"Changed":{"seq":"1"}})",
        R"({"Status":{"seq":1}})",
        R"({"Status":{"state":1}})",
        R"({"Status":{"state":"active","seq":"2"}})",
        R"({"Text":{"id":1}})",
        R"({"Text":{"id":1,"text":null}})",
        R"({"Text":{"id":1,"text":7}})",
        R"({"Text":{"text":"x"}})",
        R"({"Written":{}})",
        R"({"Error":{"id":1}})",
        R"({"Error":{"id":1,"code":65536}})",
        R"({"Error":{"id":1,"code":-1}})",
        "{\"Text\":{\"id\":1,\"text\":\"\xff\"}}",  // not UTF-8
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        try {
            (void)Event::decode(std::string_view(json));
            // Not fatal, so the remaining inputs are still tried after one decodes by mistake.
            ADD_FAILURE() << "decoded";
        } catch (const ClipboardConduitDecodeError& error) {
            EXPECT_EQ(error.value(), ClipboardConduitDecodeError::Case::malformed);
        }
    }
}

TEST(ClipboardSyncState, WireStrings) {
    using C = ClipboardSyncState::Case;
    const std::pair<const char*, C> known[] = {
        {"connecting", C::connecting}, {"active", C::active},     {"paused", C::paused}, {"unsupported", C::unsupported},
        {"legacy", C::legacy},         {"disabled", C::disabled}, {"closed", C::closed},
    };
    for (const auto& [wire, value] : known) {
        EXPECT_EQ(ClipboardSyncState(wire).value(), value) << wire;
        EXPECT_EQ(ClipboardSyncState(wire).wire(), wire);
    }
    // Matching is exact, with no case folding or trimming. Unknown text lands in the other case
    // but keeps its spelling, so wire() returns it unchanged.
    for (const char* unknown : {"Active", "ACTIVE", "active ", "", "rearming"}) {
        const ClipboardSyncState state(unknown);
        EXPECT_EQ(state.value(), C::other) << unknown;
        EXPECT_EQ(state.wire(), unknown);
    }
    EXPECT_EQ(ClipboardSyncState("x"), ClipboardSyncState("x"));
    // Both values are in the other case, so equality has to compare the text as well; comparing
    // the case alone would make every unknown state equal.
    EXPECT_NE(ClipboardSyncState("x"), ClipboardSyncState("y"));
    EXPECT_NE(ClipboardSyncState("Paused"), ClipboardSyncState::paused());
    EXPECT_EQ(ClipboardSyncState("paused"), ClipboardSyncState::paused());
}

TEST(ClipboardOpError, CodesAndFallback) {
    using K = ClipboardOpError::Kind;
    // Codes 0 and 1 and those from 9 upward fall back to unrecognized; the samples 2, 5 and 8
    // cover both ends and the middle of the range with kinds of its own.
    const std::pair<std::uint16_t, K> fromCode[] = {
        {0, K::unrecognized}, {1, K::unrecognized}, {2, K::code2}, {5, K::code5},
        {8, K::code8},        {9, K::unrecognized}, {65535, K::unrecognized},
    };
    for (const auto& [code, kind] : fromCode) {
        EXPECT_EQ(ClipboardOpError(code).kind(), kind) << code;
    }
    for (std::uint16_t raw = 1; raw <= 8; ++raw) {
        // fromRaw accepts 1 to 8, a different range from the one above: raw value 1 is valid here,
        // while code 1 gives unrecognized. The check is fatal because the next line dereferences
        // the result.
        ASSERT_TRUE(ClipboardOpError::fromRaw(raw)) << raw;
        EXPECT_EQ(ClipboardOpError::fromRaw(raw)->rawValue(), raw);
    }
    EXPECT_FALSE(ClipboardOpError::fromRaw(0));
    EXPECT_FALSE(ClipboardOpError::fromRaw(9));
}

TEST(ClipboardClaimOutcome, FromReplies) {
    using R = ControlResponse;
    // Only an Ok reply claims, with or without a text. A refusal counts as a pairing refusal only
    // when its code is exactly "pairing"; "Pairing", another code or none at all is declined.
    // Unrecognized stays declined even when it carries the same "attached" text as a successful
    // reply.
    const std::pair<R, Outcome> cases[] = {
        {R{R::Ok{}}, Outcome::claimed},
        {R{R::Ok{"attached"}}, Outcome::claimed},
        {R{R::DesktopRefused{"pairing", "no such pairing"}}, Outcome::pairingRefused},
        {R{R::DesktopRefused{"Pairing", ""}}, Outcome::declined},
        {R{R::DesktopRefused{"busy", ""}}, Outcome::declined},
        {R{R::DesktopRefused{std::nullopt, "no"}}, Outcome::declined},
        {R{R::Error{"boom", 3}}, Outcome::declined},
        {R{R::Hello{5}}, Outcome::declined},
        {R{R::Info{"relay", "r"}}, Outcome::declined},
        {R{R::Unrecognized{"attached"}}, Outcome::declined},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // The index, counted from 0, identifies the failing table row.
        EXPECT_EQ(ClipboardClaimOutcome::classify(cases[i].first), cases[i].second) << "case " << i;
    }
}

TEST(ClipboardClaimOutcome, FromFailures) {
    // Errors that imply some reply came back, even a malformed one, are declined. Those where the
    // connection failed, closed or stayed silent are unavailable.
    const std::pair<ControlError, Outcome> cases[] = {
        {ControlError::protocolMismatch(4), Outcome::declined},
        {ControlError::daemon("no", std::nullopt), Outcome::declined},
        {ControlError::malformedResponse(), Outcome::declined},
        {ControlError::transport("read: Connection reset by peer"), Outcome::unavailable},
        {ControlError::notResponding(), Outcome::unavailable},
        {ControlError::connectionClosed(), Outcome::unavailable},
        {ControlError::timedOut(), Outcome::unavailable},
    };
    for (const auto& [error, outcome] : cases) {
        EXPECT_EQ(ClipboardClaimOutcome::classify(error), outcome) << error.what();
    }
    // An exception that is not a ControlError falls back to unavailable. That makes a malformed
    // conduit frame unavailable, while a malformed control response in the table above is
    // declined.
    EXPECT_EQ(ClipboardClaimOutcome::classify(std::runtime_error("elsewhere")), Outcome::unavailable);
    EXPECT_EQ(ClipboardClaimOutcome::classify(ClipboardConduitDecodeError::malformed()), Outcome::unavailable);
}

}  // namespace
}  // namespace zendrova
