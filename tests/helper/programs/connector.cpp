// A client of the helper that makes many connections, standing in for a buggy or hostile
// program of one user. Stamped with the application's identity by the tests, it is admitted
// like the real client.
//
//   zendrova-test-connector --socket PATH hold COUNT
//       opens COUNT connections, sends "hello" on each, prints
//       "served S refused R unanswered U" and holds them until killed
//   zendrova-test-connector --socket PATH cycle COUNT
//       COUNT times: connects, sends "hello", waits for the answer or the end; prints
//       "served S refused R"
//   zendrova-test-connector --socket PATH handed-over 1
//       a short-lived child makes the connection on a socket this program shares, and ends;
//       prints "connector PID" once it is reaped, then sends "hello" on the connection it
//       was left with and prints "served", "refused" or "unanswered"

#include "zendrova/helper-protocol/HelperRequest.hpp"
#include "zendrova/helper-protocol/HelperWire.hpp"
#include "zendrova/platform/MessageDictionary.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

using namespace zendrova;

namespace {

bool sendHello(int socket) {
    const std::string json = HelperRequest::hello().encode();
    MessageDictionary dictionary;
    dictionary.entries.emplace(HelperWire::requestKey, MessageDictionary::Bytes(json.begin(), json.end()));
    return Seqpacket::send(socket, dictionary.encode());
}

// True when a reply came, false when the helper closed the connection or nothing came in time.
enum class Outcome { served, refused, unanswered };

Outcome await(int socket, int milliseconds) {
    pollfd entry{socket, POLLIN, 0};
    if (::poll(&entry, 1, milliseconds) <= 0) {
        return Outcome::unanswered;
    }
    const auto message = Seqpacket::receive(socket);
    return message && !message->bytes.empty() ? Outcome::served : Outcome::refused;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::string(argv[1]) != "--socket") {
        std::fprintf(stderr, "usage: %s --socket PATH hold|cycle|handed-over COUNT\n", argv[0]);
        return 64;
    }
    const std::string path = argv[2], mode = argv[3];
    const int count = std::atoi(argv[4]);
    int served = 0, refused = 0, unanswered = 0;
    const auto tally = [&](Outcome outcome) {
        (outcome == Outcome::served ? served : outcome == Outcome::refused ? refused : unanswered)++;
    };
    if (mode == "handed-over") {
        const UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (!socket || path.size() >= sizeof address.sun_path) {
            return 1;
        }
        path.copy(address.sun_path, path.size());
        const pid_t connector = ::fork();
        if (connector == 0) {
            ::_exit(::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : 1);
        }
        int status = 0;
        if (connector < 0 || ::waitpid(connector, &status, 0) != connector || status != 0) {
            return 1;
        }
        std::printf("connector %d\n", connector);
        std::fflush(stdout);
        tally(sendHello(socket.get()) ? await(socket.get(), 20000) : Outcome::refused);
        std::printf("%s\n", served ? "served" : refused ? "refused" : "unanswered");
        return 0;
    }
    if (mode == "cycle") {
        for (int i = 0; i < count; ++i) {
            const UniqueFd socket = Seqpacket::connect(path);
            tally(sendHello(socket.get()) ? await(socket.get(), 10000) : Outcome::refused);
        }
        std::printf("served %d refused %d\n", served, refused);
        return 0;
    }
    std::vector<UniqueFd> held;
    for (int i = 0; i < count; ++i) {
        held.push_back(Seqpacket::connect(path));
        sendHello(held.back().get());
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (const auto& socket : held) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        tally(await(socket.get(), static_cast<int>(std::max<long>(left.count(), 0))));
    }
    std::printf("served %d refused %d unanswered %d\n", served, refused, unanswered);
    std::fflush(stdout);
    for (;;) {
        ::pause();
    }
}
