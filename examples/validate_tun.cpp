// Checks TUN requests against this machine's network state before asking the helper for the
// device, as the helper itself checks them.
#include <zendrova/helper-protocol/HelperRequest.hpp>
#include <zendrova/helper-protocol/TunRequestValidation.hpp>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

int main() {
    namespace validation = zendrova::TunRequestValidation;
    // The default route and the active interfaces' subnets, read now.
    const auto environment = validation::environmentOfThisMachine();
    if (!environment) {
        std::cerr << "cannot read the network state: " << std::strerror(environment.error()) << '\n';
        return 1;
    }
    struct Request {
        std::string address, network;
        std::uint16_t mtu;
    };
    for (const Request& request : {Request{"10.213.0.2", "10.213.0.0/24", 1400},
                                   Request{"10.213.0.0", "10.213.0.0/24", 1400},
                                   Request{"127.0.0.2", "127.0.0.0/24", 1400},
                                   Request{"10.213.0.2", "10.213.0.0/24", 100}}) {
        std::cout << request.address << " in " << request.network << ", MTU " << request.mtu << ": ";
        const auto verdict = validation::validate(request.address, request.network, request.mtu, *environment);
        if (const auto failure = validation::failureOf(verdict)) {
            std::cout << validation::errorDescription(*failure) << '\n';
            continue;
        }
        // What the application sends the helper for this request.
        const std::string bytes = zendrova::HelperRequest::openTun(request.address, request.network, request.mtu).encode();
        std::cout << "accepted (" << bytes.size() << " bytes to the helper)\n";
    }
    return 0;
}
