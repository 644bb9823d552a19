// Arbitrary datagrams through the helper's message handling: every input must end in exactly one
// well-formed reply (a dictionary whose "reply" decodes) or in a dropped message, never a crash,
// a hang or a second reply. TUN provisioning runs against stand-ins, so no device is made.

#include "HelperService.hpp"

#include "zendrova/helper-protocol/HelperWire.hpp"
#include "zendrova/platform/MessageDictionary.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace {

using namespace zendrova;

HelperService::Facilities standIns() {
    HelperService::Facilities facilities;
    facilities.tun.defaultGateway = [] { return IPv4Address::parse("192.168.1.1"); };
    facilities.tun.interfaceAddresses = [] {
        return std::vector<InterfaceAddress>{{"eth0", true, false, 0xC0A80117, 0xFFFFFF00}};
    };
    facilities.tun.createUtun = []() -> SystemResult<TunDevice> {
        return TunDevice{UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC)), "utun0"};
    };
    const auto succeed = [](const std::string&, const ValidatedTunRequest&) { return SystemStatus(Done{}); };
    facilities.tun.assignAddress = succeed;
    facilities.tun.setMtuAndUp = succeed;
    facilities.tun.addRoute = succeed;
    facilities.ownTeamIdentifier = [] { return std::optional<std::string>("FUZZTEAM"); };
    facilities.exitAfterRetirement = [] {};
    return facilities;
}

HelperService& service() {
    static const auto instance = std::make_shared<HelperService>(standIns());
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto [helperEnd, clientEnd] = Seqpacket::pair();
    Datagram message;
    message.truncated = size > Seqpacket::maximumMessageSize;
    message.bytes.assign(data, data + std::min(size, Seqpacket::maximumMessageSize));
    const HelperConnection connection(std::move(helperEnd));
    // A uid with no account, so ownership repair never touches a real home.
    service().handleMessage(message, 3999999, connection);

    auto reply = Seqpacket::receive(clientEnd.get());
    if (!reply) {
        std::abort();  // the client is connected: a reply was due
    }
    const auto dictionary = MessageDictionary::decode(reply->bytes);
    const auto* bytes = dictionary ? dictionary->bytes(HelperWire::replyKey) : nullptr;
    if (bytes == nullptr ||
        !HelperReply::decode(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()))) {
        std::abort();
    }
    char extra;
    if (::recv(clientEnd.get(), &extra, 1, MSG_DONTWAIT) >= 0 || errno != EAGAIN) {
        std::abort();  // exactly one reply
    }
    return 0;
}
