// Decodes the helper's answer to "hello" and decides whether the resident helper can serve an
// application that needs build 40 or later.
#include <zendrova/helper-protocol/HelperStatusReply.hpp>
#include <zendrova/helper-protocol/ResidentHelperCompatibility.hpp>

#include <iostream>
#include <string_view>

namespace {

void judge(std::string_view bytes) {
    using Action = zendrova::ResidentHelperCompatibility::Action;
    const auto reply = zendrova::HelperStatusReply::decode(bytes);
    if (!reply) {  // not JSON, or a key missing or of the wrong type
        std::cout << "not a status reply\n";
        return;
    }
    std::cout << "protocol " << reply->protocolVersion << ", build " << reply->build << ", " << reply->lifecycle
              << ": ";
    switch (zendrova::ResidentHelperCompatibility::action(*reply, /*requiredBuild=*/40)) {
    case Action::compatible: std::cout << "use it\n"; break;
    case Action::retiring: std::cout << "wait for it to end, then start the new one\n"; break;
    case Action::outdated: std::cout << "replace it with the newer build\n"; break;
    case Action::incompatible: std::cout << "it speaks another protocol\n"; break;
    }
}

}  // namespace

int main() {
    // As read from the helper's socket.
    judge(R"({"protocolVersion":1,"build":42,"lifecycle":"running",)"
          R"("runtimeID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    judge(R"({"protocolVersion":1,"build":12,"lifecycle":"running",)"
          R"("runtimeID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    judge(R"({"protocolVersion":1,"build":42})");
    return 0;
}
