// zendrova-helper: the privileged helper service.
//
//   zendrova-helper [--socket PATH]
//
// Under systemd socket activation it serves the socket it was handed; otherwise it listens on
// PATH, by default /run/zendrova/com.zendrova.helper.sock.

#include "HelperLog.hpp"
#include "HelperService.hpp"
#include "SocketDirectory.hpp"
#include "zendrova/helper-protocol/HelperClient.hpp"
#include "zendrova/platform/Directories.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"
#include "zendrova/platform/StandardDescriptors.hpp"

#include <CLI/CLI.hpp>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <systemd/sd-daemon.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace {

zendrova::UniqueFd activatedListener() {
    const int count = ::sd_listen_fds(1);
    if (count <= 0) {
        return {};
    }
    for (int fd = SD_LISTEN_FDS_START + 1; fd < SD_LISTEN_FDS_START + count; ++fd) {
        ::close(fd);  // the helper serves exactly one socket
    }
    if (::sd_is_socket_unix(SD_LISTEN_FDS_START, SOCK_SEQPACKET, 1, nullptr, 0) <= 0) {
        throw std::runtime_error("the socket handed over by systemd is not a listening SOCK_SEQPACKET socket");
    }
    return zendrova::UniqueFd(SD_LISTEN_FDS_START);
}

zendrova::UniqueFd ownListener(const std::filesystem::path& path, bool isDefault) {
    if (isDefault) {
        // The default directory belongs to the helper: root's, readable by every client.
        zendrova::createDirectories(path.parent_path(), 0755);
    }
    // Everyone may connect: admission, not the file mode, decides who may talk.
    return zendrova::SocketDirectory::listen(path, 0666);
}

// Each connection holds a few descriptors; the usual soft limit (1,024 under systemd) is far
// below what the kernel would give this process.
void raiseDescriptorLimit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The log goes to descriptor 2: a client's connection must never be the one there.
    if (!zendrova::fillClosedStandardDescriptors()) {
        return 1;
    }
    CLI::App app{"Zendrova privileged helper: TUN devices and configuration ownership for administrators"};
    std::string socketPath;
    app.add_option("--socket", socketPath, "Listen on this socket path instead of the default or systemd's socket");
    CLI11_PARSE(app, argc, argv);

    ::signal(SIGPIPE, SIG_IGN);
    raiseDescriptorLimit();
    try {
        zendrova::UniqueFd listener = socketPath.empty() ? activatedListener() : zendrova::UniqueFd();
        if (!listener) {
            const bool isDefault = socketPath.empty();
            listener = ownListener(isDefault ? std::string(zendrova::HelperClient::defaultSocketPath) : socketPath,
                                   isDefault);
        }
        // Held for the life of the process; connection threads refer to it weakly.
        static const auto service = std::make_shared<zendrova::HelperService>();
        service->start(std::move(listener));
    } catch (const std::exception& error) {
        zendrova::HelperLog::write(std::string("cannot start: ") + error.what());
        return 1;
    }
}
