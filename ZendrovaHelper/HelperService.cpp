#include "HelperService.hpp"

#include "CodeIdentity.hpp"
#include "ConnectionAdmission.hpp"
#include "HelperLog.hpp"
#include "zendrova/configuration/ConfigOwnershipRepair.hpp"
#include "zendrova/helper-protocol/HelperIdentifiers.hpp"
#include "zendrova/helper-protocol/HelperWire.hpp"
#include "zendrova/helper-protocol/IPv4CIDR.hpp"
#include "zendrova/helper-protocol/TunRequestValidation.hpp"
#include "zendrova/platform/PeerProcess.hpp"
#include "zendrova/platform/UserDatabase.hpp"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <thread>

namespace zendrova {
namespace {

// Ends an admitted "openTun" exactly once, whichever way provisioning returns.
class OpenTunRelease {
public:
    explicit OpenTunRelease(HelperService& service) : service_(service) {}
    ~OpenTunRelease() {
        service_.withRegistry([](HelperRegistryState& registry) { registry.endOpenTun(); });
    }
    OpenTunRelease(const OpenTunRelease&) = delete;
    OpenTunRelease& operator=(const OpenTunRelease&) = delete;

private:
    HelperService& service_;
};

// Runs `work` on a detached thread with a stack of `stackSize` bytes. The error number when no
// thread could be made (`work` is then dropped unrun).
template <typename Work>
int startDetachedThread(std::size_t stackSize, Work work) {
    pthread_attr_t attributes;
    if (const int error = ::pthread_attr_init(&attributes); error != 0) {
        return error;
    }
    ::pthread_attr_setstacksize(&attributes, stackSize);
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto owned = std::make_unique<Work>(std::move(work));
    pthread_t thread;
    const int error = ::pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            const std::unique_ptr<Work> run(static_cast<Work*>(argument));
            (*run)();
            return nullptr;
        },
        owned.get());
    ::pthread_attr_destroy(&attributes);
    if (error == 0) {
        owned.release();  // the thread owns it now
    }
    return error;
}

}  // namespace

HelperService::Facilities HelperService::Facilities::system() {
    Facilities facilities;
    facilities.ownTeamIdentifier = zendrova::ownTeamIdentifier;
    facilities.exitAfterRetirement = [] { ::_exit(0); };
    return facilities;
}

HelperService::HelperService(Facilities facilities)
    : runtimeID(UUID::random()), facilities_(std::move(facilities)) {}

void HelperService::start(UniqueFd listener) {
    HelperLog::write(HelperLog::listening(HelperIdentifiers::machServiceName));
    // Said once, with the cause, rather than as a code-signing failure at every attempt.
    if (const auto pinning = PeerPinning::probe(); pinning.way == PeerPinning::Way::none) {
        HelperLog::write(HelperLog::refusingEveryConnection(pinning.unavailability()));
    }
    const std::weak_ptr<HelperService> weakService = weak_from_this();
    for (;;) {
        // Sleeps until a client connects or a coalesced log line's summary falls due.
        std::array<pollfd, 2> entries{{{listener.get(), POLLIN, 0}, {log_.wakeUpDescriptor(), POLLIN, 0}}};
        if (::poll(entries.data(), entries.size(), -1) <= 0) {
            continue;
        }
        if (entries[1].revents != 0) {
            log_.flushDue();
        }
        if (entries[0].revents == 0) {
            continue;
        }
        auto accepted = Seqpacket::accept(listener.get());
        if (!accepted) {
            if (ConnectionAdmission::isExhaustion(accepted.error())) {
                log_.write(HelperLog::waitingToAccept(accepted.error()));
                // Give finishing connections a moment to free some.
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            continue;
        }
        const int error =
            startDetachedThread(connectionStackSize, [weakService, socket = std::move(*accepted)]() mutable {
                if (const auto service = weakService.lock()) {
                    service->serveConnection(std::move(socket));
                }
            });
        if (error != 0) {
            // No thread for it: the connection is closed unserved.
            log_.write(HelperLog::outOfResources("thread", error));
        }
    }
}

void HelperService::serveConnection(UniqueFd socket) {
    errno = 0;
    const auto ownTeam = facilities_.ownTeamIdentifier();
    int lookupError = ownTeam ? 0 : errno;
    std::optional<PeerProcess> peer;
    if (ownTeam) {
        if (auto pinned = PeerProcess::of(socket.get())) {
            peer = std::move(*pinned);
        } else {
            lookupError = pinned.error();
        }
    }
    const auto admission = ConnectionAdmission::decide(
        ownTeam, peer ? std::optional<uid_t>(peer->uid) : std::nullopt,
        [this](uid_t uid) { return facilities_.administrators.isAdministrator(uid); }, lookupError);
    if (const auto* refused = std::get_if<ConnectionAdmission::Refused>(&admission.outcome)) {
        log_.write(refused->logLine);
        return;
    }
    const auto& admitted = std::get<ConnectionAdmission::Admitted>(admission.outcome);
    // Held until the connection ends, whichever way.
    const auto place = quota_.place(admitted.uid);
    if (!place) {
        log_.write(HelperLog::tooManyConnections(admitted.uid, maximumConnectionsPerUser));
        return;
    }
    const HelperConnection connection(std::move(socket));
    PeerRequirementCheck requirement(admitted.requirement, *peer);
    // A peer whose code does not (or no longer) satisfy the requirement gets nothing more, not
    // even a reply to the message in hand, and the journal says which program it was. One whose
    // executable could not even be opened for want of descriptors or memory is not judged: that
    // is said for what it is. A peer that has already gone was refused nothing.
    const auto requirementHolds = [&] {
        errno = 0;
        if (requirement.holds()) {
            return true;
        }
        if (ConnectionAdmission::isExhaustion(errno)) {
            log_.write(HelperLog::outOfResources("peer executable", errno));
        } else if (const auto program = peer->executablePath()) {
            log_.write(HelperLog::notApplicationProgram(admitted.uid, *program));
        }
        return false;
    };
    if (!requirementHolds()) {
        return;
    }
    for (;;) {
        const auto message = Seqpacket::receive(connection.socket());
        if (!message || !requirementHolds()) {
            return;
        }
        handleMessage(*message, admitted.uid, connection);
    }
}

void HelperService::handleMessage(const Datagram& message, uid_t clientUid, const HelperConnection& connection) {
    const auto dictionary = message.truncated ? std::nullopt : MessageDictionary::decode(message.bytes);
    const auto* requestBytes = dictionary ? dictionary->bytes(HelperWire::requestKey) : nullptr;
    if (requestBytes == nullptr) {
        sendReply(connection, HelperReply::failed(std::string(malformedRequest)));
        return;
    }
    const auto request = HelperRequest::decode(
        std::string_view(reinterpret_cast<const char*>(requestBytes->data()), requestBytes->size()));
    if (!request) {
        sendReply(connection, HelperReply::failed(std::string(undecodableRequest)));
        return;
    }
    if (request->wireVersion != HelperWire::version) {
        sendReply(connection, HelperReply::of(HelperWire::Result::incompatibleProtocol));
        return;
    }
    const auto operation = request->knownOperation();
    if (!operation) {
        sendReply(connection, HelperReply::of(HelperWire::Result::unsupportedOperation));
        return;
    }
    switch (*operation) {
    case HelperWire::Operation::hello:
        connection.send(helloReply(isDraining()));
        return;
    case HelperWire::Operation::openTun: {
        if (!request->tunIPv4 || !request->tunCIDR || !request->tunMTU) {
            sendReply(connection, HelperReply::failed(std::string(missingTunParameters)));
            return;
        }
        auto [reply, descriptor] = openTun(*request->tunIPv4, *request->tunCIDR, *request->tunMTU);
        sendReply(connection, reply, std::move(descriptor));
        return;
    }
    case HelperWire::Operation::repairConfigOwnership:
        sendReply(connection, repairConfigOwnership(clientUid));
        return;
    case HelperWire::Operation::retireIfIdle:
        retire(*request, connection);
        return;
    }
}

bool HelperService::isDraining() {
    return withRegistry([](const HelperRegistryState& registry) { return registry.isDraining(); });
}

HelperReply HelperService::statusReply() {
    return statusReply(isDraining());
}

HelperReply HelperService::statusReply(bool draining) const {
    const auto lifecycle = draining ? HelperWire::Lifecycle::draining : HelperWire::Lifecycle::running;
    return HelperReply(std::string(rawValue(HelperWire::Result::ok)), std::nullopt,
                       HelperStatusReply(HelperWire::version, HelperWire::build, std::string(rawValue(lifecycle)),
                                         runtimeID));
}

void HelperService::retire(const HelperRequest& request, const HelperConnection& connection) {
    HelperReply reply;
    if (!request.expectedRuntimeID || *request.expectedRuntimeID != runtimeID) {
        reply = HelperReply::failed(std::string(runtimeChanged));
    } else if (withRegistry([](HelperRegistryState& registry) { return registry.retireIfIdle(); })) {
        reply = HelperReply::ok();
    } else {
        reply = HelperReply::of(HelperWire::Result::busy);
    }
    const bool delivered = sendReply(connection, reply);
    // The send barrier: the connection is served in order and the reply has been handed to the
    // kernel, so the client reads "ok" even though the process ends now. A client that is
    // already gone leaves the helper draining instead.
    if (reply.succeeded() && delivered) {
        facilities_.exitAfterRetirement();
    }
}

HelperReply HelperService::repairConfigOwnership(uid_t uid) {
    // A failed lookup is answered as no account: the client can do nothing else about either.
    const auto account = UserDatabase::user(uid);
    if (!account || !*account || (*account)->home.empty()) {
        return HelperReply::failed(std::string(noAccountForUid) + std::to_string(uid));
    }
    if (auto message = ConfigOwnershipRepair::repair((*account)->home, uid, (*account)->primaryGroup)) {
        return HelperReply::failed(std::move(*message));
    }
    return HelperReply::ok();
}

std::pair<HelperReply, UniqueFd> HelperService::openTun(const std::string& ipv4, const std::string& cidr,
                                                        std::uint16_t mtu) {
    const auto admission = withRegistry([](HelperRegistryState& registry) { return registry.admitOpenTun(); });
    if (admission == OpenTunAdmission::refusedDraining) {
        return {HelperReply::of(HelperWire::Result::draining), UniqueFd()};
    }
    const OpenTunRelease release(*this);

    const TunRequestValidation::Environment environment{defaultGateway(), activeInterfaceSubnets()};
    const auto validation = TunRequestValidation::validate(ipv4, cidr, mtu, environment);
    if (const auto failure = TunRequestValidation::failureOf(validation)) {
        return {HelperReply::failed(std::string(TunRequestValidation::errorDescription(*failure))), UniqueFd()};
    }
    return provision(std::get<ValidatedTunRequest>(validation));
}

std::pair<HelperReply, UniqueFd> HelperService::provision(const ValidatedTunRequest& request) {
    // The client gets the reply text of the step; the journal gets the kernel's reason.
    const auto refuse = [this](std::string_view reply, const std::string& line) {
        log_.write(line);
        return std::pair{HelperReply::failed(std::string(reply)), UniqueFd()};
    };
    auto device = facilities_.tun.createUtun();
    if (!device) {
        return refuse(couldNotCreate, HelperLog::tunNotCreated(device.error()));
    }
    // From here every refusal drops the descriptor, and with it the device.
    const std::string& name = device->name;
    if (const auto assigned = facilities_.tun.assignAddress(name, request); !assigned) {
        return refuse(couldNotConfigure,
                      HelperLog::tunAddressNotAssigned(name, request.address().text(), assigned.error()));
    }
    if (const auto set = facilities_.tun.setMtuAndUp(name, request); !set) {
        return refuse(couldNotConfigure, HelperLog::tunLinkNotSet(name, request.mtu(), set.error()));
    }
    if (const auto routed = facilities_.tun.addRoute(name, request); !routed) {
        const IPv4CIDR cidr = request.cidr();
        const std::string network = cidr.network().text() + "/" + std::to_string(cidr.prefixLength);
        return refuse(couldNotRoute, HelperLog::tunNotRouted(network, name, routed.error()));
    }
    return {HelperReply(std::string(rawValue(HelperWire::Result::ok)), std::nullopt, std::nullopt, name),
            std::move(device->descriptor)};
}

std::optional<IPv4Address> HelperService::defaultGateway() {
    // A routing table that cannot be read has no gateway to protect.
    const auto gateway = facilities_.tun.defaultGateway();
    return gateway ? *gateway : std::nullopt;
}

std::vector<IPv4CIDR> HelperService::activeInterfaceSubnets() {
    // An interface list that cannot be read has no subnet to protect.
    const auto addresses = facilities_.tun.interfaceAddresses();
    return addresses ? TunRequestValidation::activeInterfaceSubnets(*addresses) : std::vector<IPv4CIDR>();
}

const std::vector<std::uint8_t>& HelperService::helloReply(bool draining) {
    // Built once per lifecycle: the status depends on nothing else, and "hello" is what clients
    // ask most often.
    auto& reply = helloReplies_[draining ? 1 : 0];
    std::call_once(reply.built, [&] { reply.bytes = encodeReply(statusReply(draining), false); });
    return reply.bytes;
}

std::vector<std::uint8_t> HelperService::encodeReply(const HelperReply& reply, bool withDescriptor) {
    MessageDictionary dictionary;
    try {
        const std::string json = reply.encode();
        dictionary.entries.emplace(HelperWire::replyKey, MessageDictionary::Bytes(json.begin(), json.end()));
    } catch (const std::exception&) {
        // Sent without "reply", as a reply that could not be encoded.
    }
    if (withDescriptor) {
        dictionary.entries.emplace(HelperWire::tunDescriptorKey, std::uint64_t{0});
    }
    return dictionary.encode();
}

bool HelperService::sendReply(const HelperConnection& connection, const HelperReply& reply, UniqueFd descriptor) {
    // A client that has hung up needs no separate test: the send itself fails (EPIPE), and the
    // descriptor closes with this function either way.
    return connection.send(encodeReply(reply, static_cast<bool>(descriptor)), descriptor.get());
}

}  // namespace zendrova
