#pragma once

#include "AddressSanitizer.hpp"
#include "AdministratorTest.hpp"
#include "ConnectionQuota.hpp"
#include "HelperConnection.hpp"
#include "HelperRegistryState.hpp"
#include "LogCoalescer.hpp"
#include "TunFacilities.hpp"
#include "zendrova/common/UUID.hpp"
#include "zendrova/helper-protocol/HelperReply.hpp"
#include "zendrova/helper-protocol/HelperRequest.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


namespace zendrova {

// The privileged helper: admits clients, answers one reply per request, provisions TUN devices
// and retires on request. One instance per process, kept for the life of the process.
class HelperService : public std::enable_shared_from_this<HelperService> {
public:
    static constexpr std::string_view malformedRequest = "malformed request";
    static constexpr std::string_view undecodableRequest = "undecodable request";
    static constexpr std::string_view missingTunParameters = "missing TUN parameters";
    static constexpr std::string_view runtimeChanged = "helper runtime changed before retirement";
    static constexpr std::string_view noAccountForUid = "no account for uid ";
    static constexpr std::string_view couldNotCreate = "could not create the utun interface";
    static constexpr std::string_view couldNotConfigure = "could not configure the utun interface";
    static constexpr std::string_view couldNotRoute = "could not add the overlay route (it may already be routed)";

    // Everything the service reaches outside itself, replaceable for tests and fuzzing.
    struct Facilities {
        TunFacilities tun = TunFacilities::system();
        AdministratorTest administrators;
        std::function<std::optional<std::string>()> ownTeamIdentifier;
        // The send barrier's work after an accepted retirement: ends the process with status 0.
        std::function<void()> exitAfterRetirement;

        static Facilities system();
    };

    // Connections one user may hold at once: enough for an application and its tools, few
    // enough that one user's client cannot take every thread and descriptor of the helper.
    static constexpr std::size_t maximumConnectionsPerUser = 32;
    // Each connection's thread needs little stack: requests are small and parsed without recursion.
#if ZENDROVA_ADDRESS_SANITIZER
    static constexpr std::size_t connectionStackSize = 1024 * 1024;  // sanitizers pad every frame
#else
    static constexpr std::size_t connectionStackSize = 256 * 1024;
#endif

    explicit HelperService(Facilities facilities = Facilities::system());

    const UUID runtimeID;

    // Logs the listening line and serves the listener forever, one small thread per connection.
    [[noreturn]] void start(UniqueFd listener);

    // Admits one new connection and, if admitted, serves its messages in order until it ends.
    void serveConnection(UniqueFd socket);

    // Handles one received message and sends its one reply (none when the client is gone).
    void handleMessage(const Datagram& message, uid_t clientUid, const HelperConnection& connection);

    HelperReply statusReply();
    HelperReply statusReply(bool draining) const;
    void retire(const HelperRequest& request, const HelperConnection& connection);
    HelperReply repairConfigOwnership(uid_t uid);
    std::pair<HelperReply, UniqueFd> openTun(const std::string& ipv4, const std::string& cidr, std::uint16_t mtu);

    std::optional<IPv4Address> defaultGateway();
    std::vector<IPv4CIDR> activeInterfaceSubnets();

    // The reply and, for a successful "openTun", its descriptor, which is closed whether or not
    // it could be delivered. True when the kernel took the reply.
    bool sendReply(const HelperConnection& connection, const HelperReply& reply, UniqueFd descriptor = {});

    // The state queue: a short synchronous call on the registry.
    template <typename Work>
    auto withRegistry(Work work) {
        std::lock_guard guard(stateLock_);
        return work(registry_);
    }

private:
    struct EncodedReply {
        std::once_flag built;
        std::vector<std::uint8_t> bytes;
    };

    bool isDraining();
    // Creates, configures and routes the device of a request that passed validation.
    std::pair<HelperReply, UniqueFd> provision(const ValidatedTunRequest& request);
    // The encoded "hello" reply for the running or the draining helper.
    const std::vector<std::uint8_t>& helloReply(bool draining);
    static std::vector<std::uint8_t> encodeReply(const HelperReply& reply, bool withDescriptor);

    Facilities facilities_;
    std::array<EncodedReply, 2> helloReplies_;
    std::mutex stateLock_;
    HelperRegistryState registry_;
    CoalescingLog log_;
    ConnectionQuota quota_{maximumConnectionsPerUser};
};

}  // namespace zendrova
