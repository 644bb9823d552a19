/*
 * Carries out one request and one reply per connection. exchange does the blocking work in a fixed
 * order: connect, handshake, write the request, read one line and decode it. query and probe are
 * coroutines that hand this work to onOwnThread; probe goes through presenceAt, which turns the
 * outcome into a DaemonPresence.
 */
#include "zendrova/control/ControlClient.hpp"

#include "zendrova/control/ControlError.hpp"
#include "zendrova/control/ControlSocket.hpp"
#include "zendrova/control/LineReader.hpp"
#include "zendrova/platform/OwnThread.hpp"

namespace zendrova {

namespace {

DaemonPresence presenceAt(const std::string& socketPath, double timeout) {
    using P = DaemonPresence;
    try {
        auto result = ControlClient::exchange(socketPath, timeout, ControlRequest::Status{});
        // An error reply does not get this far, because exchange throws it; any other kind that is
        // not a status is reported as Failed.
        if (auto* status = std::get_if<ControlResponse::Status>(&result.response.value)) {
            return {P::Running{std::move(status->status), result.processID}};
        }
        return {P::Failed{ControlError::malformedResponse("the answer to status is of kind \"" +
                                                           std::string(result.response.kind()) + "\"")}};
    } catch (const ControlError& error) {
        // A daemon with another protocol version is there but unusable, so it is kept apart from
        // Absent, which stands for NotResponding alone. Every other ControlError becomes Failed
        // and keeps its details.
        if (const auto* mismatch = std::get_if<ControlError::ProtocolMismatch>(&error.value())) {
            return {P::Incompatible{mismatch->daemonVersion}};
        }
        if (error.is<ControlError::NotResponding>()) {
            return {P::Absent{}};
        }
        return {P::Failed{error}};
    } catch (const std::exception& error) {
        return {P::Failed{ControlError::transport(error.what())}};
    }
}

}  // namespace

ControlClient::ControlClient(std::string socketPath, double timeout)
    : socketPath(std::move(socketPath)), timeout(timeout) {}

ControlClient::ControlClient(const MeshPaths& paths, std::string_view instance, double timeout)
    : ControlClient(paths.controlSocket(instance).string(), timeout) {}

ControlClient::Exchange ControlClient::exchange(std::string_view socketPath, double timeout,
                                                const ControlRequest& request) {
    // Owns the socket until the function returns or throws; the reader below only borrows its
    // number, so this must outlive it.
    const UniqueFd descriptor = ControlSocket::connect(socketPath, timeout);
    const auto processID = ControlSocket::peerProcessID(descriptor.get());
    LineReader reader{descriptor.get(), {}, 0};
    ControlSocket::handshake(reader);
    ControlSocket::writeLine(descriptor.get(), request.wireLine());
    auto response = ControlResponse::decode(reader.readLine());
    // Turning an error reply into an exception gives callers one way to see failure, and a
    // returned response is never an Error.
    if (auto* error = std::get_if<ControlResponse::Error>(&response.value)) {
        throw ControlError::daemon(std::move(error->message), error->code);
    }
    return {std::move(response), processID};
}

// The work is a named local, not a temporary inside the co_await: g++ 12 destroys such
// temporaries twice.
asio::awaitable<ControlResponse> ControlClient::query(ControlRequest request) const {
    // The closure has its own copies of the path and time-out and takes over the request, so it
    // does not refer back to this client while it runs.
    auto work = [path = socketPath, timeout = timeout, request = std::move(request)] {
        return exchange(path, timeout, request).response;
    };
    auto response = co_await onOwnThread(std::move(work));
    co_return response;
}

asio::awaitable<DaemonPresence> ControlClient::probe() const {
    auto work = [path = socketPath, timeout = timeout] { return presenceAt(path, timeout); };
    auto presence = co_await onOwnThread(std::move(work));
    co_return presence;
}

}  // namespace zendrova
