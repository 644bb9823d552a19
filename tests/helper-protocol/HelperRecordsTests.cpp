/*
 * Fixes the JSON that travels between the app and its helper, in both directions. Requests, status
 * replies and replies are built by constructors or factories, encoded, and compared with exact
 * text; hand-written text is decoded and compared with whole values, where nullopt means the bytes
 * were refused. Decoding judges only form: an operation, version or lifecycle nobody knows still
 * decodes, and calls such as knownOperation and succeeded interpret the text afterwards. A status
 * reply can also sit inside a reply, where the same strict rules apply to it.
 */
#include "zendrova/helper-protocol/HelperReply.hpp"
#include "zendrova/helper-protocol/HelperRequest.hpp"
#include "zendrova/helper-protocol/HelperStatusReply.hpp"
#include "zendrova/helper-protocol/HelperWire.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zendrova {
namespace {

// parse returns an optional that is dereferenced during static initialisation, so this literal
// must stay a well-formed UUID. It is upper case because the encoder writes upper case and the
// expected texts below repeat it.
const UUID runtime = *UUID::parse("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");

// An expected value of nullopt means that decode must refuse the bytes; otherwise the decoded
// request must equal the value in every compared field.
struct RequestCase {
    const char* name;
    std::string bytes;
    std::optional<HelperRequest> expected;
};

TEST(HelperRequest, DecodesByTheStrictRules) {
    // Unknown keys are ignored and a null optional counts as absent, but a null or missing
    // required field refuses the whole request. Numbers are judged by value, not spelling: 1.0 is
    // version 1, while 1.5, -1 and 65537 are refused, the last rather than wrapped to 1 in 16
    // bits. A present optional of the wrong type is refused too, not dropped. After the closing
    // brace only whitespace may follow, so a newline passes and an x does not.
    const RequestCase cases[] = {
        {"hello", R"({"wireVersion":1,"operation":"hello"})", HelperRequest::hello()},
        {"every field",
         R"({"wireVersion":1,"operation":"openTun","tunIPv4":"10.0.0.2","tunCIDR":"10.0.0.0/24","tunMTU":1400})",
         HelperRequest::openTun("10.0.0.2", "10.0.0.0/24", 1400)},
        {"unknown key ignored", R"({"wireVersion":1,"operation":"hello","colour":{"x":[1]}})",
         HelperRequest::hello()},
        {"null optional is absent",
         R"({"wireVersion":1,"operation":"retireIfIdle","expectedRuntimeID":null,"tunMTU":null})",
         HelperRequest(1, "retireIfIdle")},
        {"lower-case UUID",
         R"({"wireVersion":1,"operation":"retireIfIdle","expectedRuntimeID":"0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"})",
         HelperRequest::retireIfIdle(runtime)},
        {"unknown operation still decodes", R"({"wireVersion":1,"operation":"Hello"})",
         HelperRequest(1, "Hello")},
        {"other version still decodes", R"({"wireVersion":2,"operation":"hello"})",
         HelperRequest(2, "hello")},
        {"whole number with fraction part", R"({"wireVersion":1.0,"operation":"hello"})",
         HelperRequest::hello()},
        {"largest MTU", R"({"wireVersion":1,"operation":"openTun","tunMTU":65535})",
         HelperRequest(1, "openTun", std::nullopt, std::nullopt, std::nullopt, 65535)},
        {"MTU above 16 bits", R"({"wireVersion":1,"operation":"openTun","tunMTU":65536})", std::nullopt},
        {"negative version", R"({"wireVersion":-1,"operation":"hello"})", std::nullopt},
        {"fractional version", R"({"wireVersion":1.5,"operation":"hello"})", std::nullopt},
        {"version above 16 bits", R"({"wireVersion":65537,"operation":"hello"})", std::nullopt},
        {"version as text", R"({"wireVersion":"1","operation":"hello"})", std::nullopt},
        {"missing version", R"({"operation":"hello"})", std::nullopt},
        {"null operation", R"({"wireVersion":1,"operation":null})", std::nullopt},
        {"operation not a string", R"({"wireVersion":1,"operation":7})", std::nullopt},
        {"runtime ID not a UUID",
         R"({"wireVersion":1,"operation":"retireIfIdle","expectedRuntimeID":"not-a-uuid"})", std::nullopt},
        {"runtime ID without hyphens",
         R"({"wireVersion":1,"operation":"retireIfIdle","expectedRuntimeID":"0F1E2D3C4B5A69788796A5B4C3D2E1F0"})",
         std::nullopt},
        {"address not a string", R"({"wireVersion":1,"operation":"openTun","tunIPv4":10})", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"array", R"([1,"hello"])", std::nullopt},
        {"not JSON", "wireVersion=1", std::nullopt},
        {"trailing bytes", R"({"wireVersion":1,"operation":"hello"}x)", std::nullopt},
        {"trailing newline is whitespace", "{\"wireVersion\":1,\"operation\":\"hello\"}\n",
         HelperRequest::hello()},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HelperRequest::decode(c.bytes), c.expected) << c.name;
    }
}

// The comparisons are byte for byte, so they also fix the form of the output: keys in alphabetical
// order, no spaces, and absent fields left out rather than written as null.
TEST(HelperRequest, FactoriesSetOnlyTheirFields) {
    EXPECT_EQ(HelperRequest::hello().encode(), R"({"operation":"hello","wireVersion":1})");
    EXPECT_EQ(HelperRequest::repairConfigOwnership().encode(),
              R"({"operation":"repairConfigOwnership","wireVersion":1})");
    // Decoding accepts a lower-case UUID, but encoding gives this one form.
    EXPECT_EQ(HelperRequest::retireIfIdle(runtime).encode(),
              R"({"expectedRuntimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","operation":"retireIfIdle","wireVersion":1})");
    EXPECT_EQ(HelperRequest::openTun("10.1.2.3", "10.1.0.0/16", 1280).encode(),
              R"({"operation":"openTun","tunCIDR":"10.1.0.0/16","tunIPv4":"10.1.2.3","tunMTU":1280,"wireVersion":1})");
}

// A request keeps its operation as text, so one with an unknown name can still be decoded and
// answered; knownOperation is where that text becomes an enum value or nullopt. Nothing is trimmed
// or folded: "hello " with a trailing space is unknown.
TEST(HelperRequest, KnownOperationIsExactAndCaseSensitive) {
    EXPECT_EQ(HelperRequest::openTun("a", "b", 1).knownOperation(), HelperWire::Operation::openTun);
    EXPECT_EQ(HelperRequest::retireIfIdle(runtime).knownOperation(), HelperWire::Operation::retireIfIdle);
    EXPECT_EQ(HelperRequest(1, "HELLO").knownOperation(), std::nullopt);
    EXPECT_EQ(HelperRequest(1, "hello ").knownOperation(), std::nullopt);
    EXPECT_EQ(HelperRequest(1, "").knownOperation(), std::nullopt);
}

TEST(HelperRequest, EncodingRoundTrips) {
    // The last request holds the awkward values: quotes and a backslash that need escaping, a
    // non-ASCII letter, and empty texts and a zero MTU, which must come back as present values and
    // not as absent ones.
    const HelperRequest requests[] = {
        HelperRequest::hello(),
        HelperRequest::openTun("10.0.0.2", "10.0.0.0/24", 65535),
        HelperRequest::retireIfIdle(UUID::random()),
        HelperRequest(0, "unicode \u00e9 \"quoted\" / \\", runtime, "", "", 0),
    };
    for (const auto& request : requests) {
        EXPECT_EQ(HelperRequest::decode(request.encode()), request) << request.encode();
    }
}

// The keys stand in alphabetical order without spaces, so one text serves both as input to decode
// and as the exact output of encode.
const std::string statusJSON =
    R"({"build":4,"lifecycle":"running","protocolVersion":1,"runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})";

TEST(HelperStatusReply, EveryFieldIsRequired) {
    EXPECT_EQ(HelperStatusReply::decode(statusJSON), HelperStatusReply(1, 4, "running", runtime));
    EXPECT_EQ(HelperStatusReply(1, 4, "running", runtime).encode(), statusJSON);
    // The first four texts each lack one key; the rest hold a null, a negative build and a cut-off
    // UUID. Unlike in a request, null is no way to leave a field out here, since a status has no
    // optional fields.
    const char* broken[] = {
        R"({"lifecycle":"running","protocolVersion":1,"runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})",
        R"({"build":4,"protocolVersion":1,"runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})",
        R"({"build":4,"lifecycle":"running","runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})",
        R"({"build":4,"lifecycle":"running","protocolVersion":1})",
        R"({"build":null,"lifecycle":"running","protocolVersion":1,"runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})",
        R"({"build":-4,"lifecycle":"running","protocolVersion":1,"runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})",
        R"({"build":4,"lifecycle":"running","protocolVersion":1,"runtimeID":"0F1E2D3C"})",
    };
    for (const char* text : broken) {
        EXPECT_EQ(HelperStatusReply::decode(text), std::nullopt) << text;
    }
    // The largest build, 2^64 - 1, must survive exactly; read through a double it would round to
    // 2^64 and no longer fit. The empty lifecycle decodes as well, because its meaning is not the
    // decoder's concern.
    EXPECT_EQ(HelperStatusReply::decode(
                  R"({"build":18446744073709551615,"lifecycle":"","protocolVersion":65535,"runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"})"),
              HelperStatusReply(65535, UINT64_MAX, "", runtime));
}

TEST(HelperReply, OkIsOneSharedValueWithOnlyTheResult) {
    // Comparing addresses shows that ok() returns a reference to the same object on each call, so
    // callers share it instead of building a new reply.
    EXPECT_EQ(&HelperReply::ok(), &HelperReply::ok());
    EXPECT_EQ(HelperReply::ok(), HelperReply("ok"));
    EXPECT_EQ(HelperReply::ok().encode(), R"({"result":"ok"})");
}

TEST(HelperReply, FactoriesAndTheirJSON) {
    EXPECT_EQ(HelperReply::failed("missing TUN parameters").encode(),
              R"({"message":"missing TUN parameters","result":"failed"})");
    // Through of(), busy and draining carry no message, while the two unsupported cases below
    // bring a fixed one of their own.
    EXPECT_EQ(HelperReply::of(HelperWire::Result::busy).encode(), R"({"result":"busy"})");
    EXPECT_EQ(HelperReply::of(HelperWire::Result::draining).encode(), R"({"result":"draining"})");
    EXPECT_EQ(HelperReply::of(HelperWire::Result::unsupportedOperation).encode(),
              R"({"message":"unsupported helper operation","result":"unsupportedOperation"})");
    EXPECT_EQ(HelperReply::of(HelperWire::Result::incompatibleProtocol).encode(),
              R"({"message":"unsupported helper protocol version","result":"incompatibleProtocol"})");
}

TEST(HelperReply, SucceededAndFailureMessage) {
    struct Case {
        HelperReply reply;
        bool succeeded;
        std::optional<std::string> failureMessage;
    };
    // Success hangs on the result being exactly "ok", so "Ok" is a failure. A failure is described
    // by its message or, without one, by the raw result: a bare "busy" yields "busy". That way a
    // result this build does not know still gives the caller some text. A message on a successful
    // reply is not reported as a failure.
    const Case cases[] = {
        {HelperReply::ok(), true, std::nullopt},
        {HelperReply("ok", "ignored"), true, std::nullopt},
        {HelperReply("busy"), false, "busy"},
        {HelperReply::failed("undecodable request"), false, "undecodable request"},
        {HelperReply("Ok"), false, "Ok"},
        {HelperReply("somethingNewer", "explained"), false, "explained"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reply.succeeded(), c.succeeded) << c.reply.encode();
        EXPECT_EQ(c.reply.failureMessage(), c.failureMessage) << c.reply.encode();
    }
}

TEST(HelperReply, DecodesNestedStatusStrictly) {
    // The constructor's order is result, message, status, tunName; the nullopt skips the message.
    const HelperReply hello("ok", std::nullopt, HelperStatusReply(1, 4, "draining", runtime));
    EXPECT_EQ(HelperReply::decode(hello.encode()), hello);
    EXPECT_EQ(HelperReply::decode(R"({"result":"ok","tunName":"utun3","message":null,"extra":1})"),
              HelperReply("ok", std::nullopt, std::nullopt, "utun3"));
    EXPECT_EQ(HelperReply::decode(R"({"result":"ok","status":null})"), HelperReply::ok());
    // The nested status lacks its build. That refuses the whole reply; passing it on without a
    // status would make a malformed answer look like a plain ok.
    EXPECT_EQ(HelperReply::decode(
                  R"({"result":"ok","status":{"lifecycle":"running","protocolVersion":1,"runtimeID":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"}})"),
              std::nullopt);
    EXPECT_EQ(HelperReply::decode(R"({"result":"ok","status":"running"})"), std::nullopt);
    EXPECT_EQ(HelperReply::decode(R"({"message":"x"})"), std::nullopt);
    EXPECT_EQ(HelperReply::decode(R"({"result":"failed","message":3})"), std::nullopt);
}

// These literals are what the other side of the connection sees, so renaming an enum's text or
// raising a number has to show up here. The expected JSON above also relies on version 1.
TEST(HelperWire, Vocabularies) {
    EXPECT_EQ(HelperWire::version, 1);
    EXPECT_EQ(HelperWire::build, 4u);
    EXPECT_EQ(rawValue(HelperWire::Operation::repairConfigOwnership), "repairConfigOwnership");
    EXPECT_EQ(fromRaw<HelperWire::Result>("incompatibleProtocol"), HelperWire::Result::incompatibleProtocol);
    EXPECT_EQ(fromRaw<HelperWire::Result>("OK"), std::nullopt);
    EXPECT_EQ(rawValue(HelperWire::Lifecycle::draining), "draining");
}

}  // namespace
}  // namespace zendrova
