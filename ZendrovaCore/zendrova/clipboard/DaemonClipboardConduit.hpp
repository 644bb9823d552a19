#pragma once

#include "zendrova/clipboard/ClipboardConduitLink.hpp"
#include "zendrova/desktop/DesktopSocket.hpp"
#include "zendrova/platform/PlatformLog.hpp"
#include "zendrova/platform/SerialQueue.hpp"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace zendrova {

/// A clipboard conduit over one connection to the local mesh daemon, claimed for one desktop
/// pairing. A reader thread connects, claims, reads events and delivers signals; a serial queue
/// does every write. Each object runs at most once: after it has ended or been closed, make a
/// new one.
///
///     auto conduit = DaemonClipboardConduit::create(pairing, [path] {
///         return DesktopSocket::connect(path, 5.0);
///     });
///     conduit->start([&](const ClipboardConduitSignal& signal) { /* on the reader thread */ });
///     conduit->send(ClipboardConduitRequest::Read{1});
///     conduit->close();
///
/// The reader thread keeps the object alive until it has finished, so an owner must close a
/// conduit it no longer wants rather than just drop it. Once close() has returned, no handler
/// call is running or will start, so the owner may free what its handler uses; close() from
/// inside the handler returns at once (that call then ends when the handler returns).
class DaemonClipboardConduit final : public ClipboardConduitLink,
                                     public std::enable_shared_from_this<DaemonClipboardConduit> {
    struct Passkey {};

public:
    /// Opens a new socket to the daemon; may throw.
    using Connector = std::function<std::shared_ptr<DesktopSocket>()>;

    /// The label of the queue that writes requests, which names its thread.
    static constexpr std::string_view writeQueueLabel = "zendrova.clipboard.conduit.write";
    /// Linux keeps the first 15 bytes of it as the thread's name.
    static constexpr std::string_view readerThreadName = "clipboard-conduit";
    /// The subsystem of the conduit's log lines.
    static constexpr std::string_view logSubsystem = "com.zendrova.app";
    /// The category of the conduit's log lines.
    static constexpr std::string_view logCategory = "clipboard";

    /// Logged when the daemon declines the claim.
    static constexpr std::string_view claimDeclinedText = "clipboard conduit claim declined";
    /// Logged when a frame does not decode; the conduit then closes.
    static constexpr std::string_view malformedFrameText = "malformed clipboard conduit frame; closing";
    /// Logged for an event key from a newer build, which is skipped.
    static constexpr std::string_view newerEventText = "skipping a clipboard conduit event newer than this build";
    /// Logged when the conduit ends.
    static constexpr std::string_view endedText = "clipboard conduit ended";
    /// Logged when a request cannot be framed and is dropped.
    static constexpr std::string_view unencodableText = "dropped an unencodable clipboard request";

    /// Log lines go to `log`, or to the journal when none is given.
    static std::shared_ptr<DaemonClipboardConduit> create(std::string pairing, Connector connector,
                                                          std::shared_ptr<PlatformLog> log = nullptr);

    /// For create only (the passkey is private): objects live in a std::shared_ptr.
    DaemonClipboardConduit(Passkey, std::string pairing, Connector connector, std::shared_ptr<PlatformLog> log);

    void start(SignalHandler handler) override;
    void send(const ClipboardConduitRequest& request) override;
    void close() override;

    /// The pairing the conduit claims.
    const std::string& pairing() const { return pairing_; }

private:
    void run(const SignalHandler& handler);
    void readLoop(const SignalHandler& handler, DesktopSocket& socket);
    void deliver(const SignalHandler& handler, const ClipboardConduitSignal& signal);
    /// Closes the socket once every queued write has finished, so none hits a closed descriptor.
    void closeAfterWrites(DesktopSocket& socket);
    void log(LogLevel level, std::string_view message);

    const std::string pairing_;
    const Connector connector_;
    const std::shared_ptr<PlatformLog> log_;
    SerialQueue writes_;

    /// Guards the fields below only; never held during I/O, a drain or a handler call.
    std::mutex lock_;
    std::condition_variable deliveryEnded_;
    std::optional<std::thread::id> delivering_;  ///< the reader, while it runs the handler
    std::shared_ptr<DesktopSocket> socket_;
    bool attached_ = false;  ///< claimed, and the read loop runs
    bool closed_ = false;    ///< close was called
    bool started_ = false;   ///< start was called
};

}  // namespace zendrova
