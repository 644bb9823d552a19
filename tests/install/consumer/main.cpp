// A program built against the installed core library, the way an application would use it.

#include <zendrova/helper-protocol/HelperReply.hpp>
#include <zendrova/helper-protocol/HelperRequest.hpp>
#include <zendrova/helper-protocol/TunRequestValidation.hpp>
// An asynchronous header: it needs Asio with coroutines, set up by the package for any compiler.
#include <zendrova/control/PollDelay.hpp>

#include <zendrova/common/Version.hpp>

#include <iostream>

int main() {
    using namespace zendrova;
    // The checking script compares this line with the version the package files declare.
    std::cout << "library version: " << libraryVersion().text()
              << (libraryVersion() == headerVersion ? "" : " (the headers say otherwise)") << '\n';
    std::cout << HelperRequest::hello().encode() << '\n';

    const auto environment = TunRequestValidation::Environment::fromTexts("192.168.1.1", {"192.168.1.23/24"});
    const char* requests[][2] = {{"10.0.0.2", "10.0.0.0/24"}, {"192.168.1.50", "192.168.1.0/24"}};
    for (const auto& [address, cidr] : requests) {
        const auto failure =
            TunRequestValidation::failureOf(TunRequestValidation::validate(address, cidr, 1400, environment));
        std::cout << address << ' ' << cidr << ": "
                  << (failure ? TunRequestValidation::errorDescription(*failure) : "accepted") << '\n';
    }

    const auto reply = HelperReply::decode(R"({"result":"busy"})");
    std::cout << "reply: " << reply.value().failureMessage().value() << '\n';
    return 0;
}
