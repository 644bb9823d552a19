#include "zendrova/clipboard/DaemonClipboardConduit.hpp"

#include "zendrova/clipboard/ClipboardConduitDecodeError.hpp"
#include "zendrova/clipboard/ClipboardConduitWire.hpp"
#include "zendrova/platform/ThreadName.hpp"

#include <span>
#include <thread>

namespace zendrova {

std::shared_ptr<DaemonClipboardConduit> DaemonClipboardConduit::create(std::string pairing, Connector connector,
                                                                       std::shared_ptr<PlatformLog> log) {
    if (!log) {
        log = std::make_shared<JournalLog>();
    }
    return std::make_shared<DaemonClipboardConduit>(Passkey{}, std::move(pairing), std::move(connector),
                                                    std::move(log));
}

DaemonClipboardConduit::DaemonClipboardConduit(Passkey, std::string pairing, Connector connector,
                                               std::shared_ptr<PlatformLog> log)
    : pairing_(std::move(pairing)),
      connector_(std::move(connector)),
      log_(std::move(log)),
      writes_(std::string(writeQueueLabel)) {}

void DaemonClipboardConduit::log(LogLevel level, std::string_view message) {
    log_->write(level, logSubsystem, logCategory, message);
}

void DaemonClipboardConduit::start(SignalHandler handler) {
    {
        const std::lock_guard guard(lock_);
        if (started_ || closed_) {
            return;
        }
        started_ = true;
    }
    // The thread holds the conduit until it has finished with it.
    std::thread([self = shared_from_this(), handler = std::move(handler)] {
        setCurrentThreadName(readerThreadName);
        self->run(handler);
    }).detach();
}

void DaemonClipboardConduit::deliver(const SignalHandler& handler, const ClipboardConduitSignal& signal) {
    {
        const std::lock_guard guard(lock_);
        if (closed_) {
            return;
        }
        delivering_ = std::this_thread::get_id();  // from here on close() waits for this call
    }
    try {
        handler(signal);
    } catch (...) {
        // The owner's failure must not stop the conduit from closing its connection.
    }
    {
        const std::lock_guard guard(lock_);
        delivering_.reset();
    }
    deliveryEnded_.notify_all();
}

void DaemonClipboardConduit::closeAfterWrites(DesktopSocket& socket) {
    writes_.drain();
    socket.close();
}

void DaemonClipboardConduit::run(const SignalHandler& handler) {
    std::shared_ptr<DesktopSocket> socket;
    try {
        socket = connector_();
    } catch (...) {
    }
    if (!socket) {
        deliver(handler, ClipboardConduitSignal::Claim{{ClipboardClaimOutcome::Case::unavailable}});
        return;
    }
    {
        std::unique_lock guard(lock_);
        if (closed_) {
            guard.unlock();
            socket->close();
            return;
        }
        socket_ = socket;
    }

    ClipboardClaimOutcome outcome;
    try {
        outcome = ClipboardClaimOutcome::classify(socket->open(ControlRequest::DesktopClipboard{pairing_}));
    } catch (const std::exception& error) {
        outcome = ClipboardClaimOutcome::classify(error);
    } catch (...) {
        outcome = {ClipboardClaimOutcome::Case::unavailable};
    }
    const bool claimed = outcome == ClipboardClaimOutcome::Case::claimed;
    if (claimed) {
        const std::lock_guard guard(lock_);
        attached_ = true;
    } else {
        log(LogLevel::notice, claimDeclinedText);
    }
    deliver(handler, ClipboardConduitSignal::Claim{outcome});
    if (!claimed) {
        closeAfterWrites(*socket);  // no `ended` follows a refused claim
        return;
    }

    readLoop(handler, *socket);

    {
        const std::lock_guard guard(lock_);
        attached_ = false;
    }
    socket->requestShutdown();  // later writes fail at once
    deliver(handler, ClipboardConduitSignal::Ended{});
    closeAfterWrites(*socket);
}

void DaemonClipboardConduit::readLoop(const SignalHandler& handler, DesktopSocket& socket) {
    for (;;) {
        std::vector<std::uint8_t> frame;
        try {
            frame = socket.readFrame(ClipboardConduitWire::maxFrame);
        } catch (const DesktopSocketError& error) {
            // Our own shutdown (close, or a failed write) is not the connection ending.
            if (!error.is<DesktopSocketError::Closed>()) {
                log(LogLevel::notice, endedText);
            }
            return;
        } catch (const std::exception&) {
            log(LogLevel::notice, endedText);
            return;
        }
        try {
            auto event = ClipboardConduitEvent::decode(frame);
            if (event.is<ClipboardConduitEvent::Unrecognized>()) {
                log(LogLevel::info, newerEventText);
                continue;
            }
            deliver(handler, ClipboardConduitSignal::Event{std::move(event)});
        } catch (const ClipboardConduitDecodeError&) {
            log(LogLevel::error, malformedFrameText);
            return;
        }
    }
}

void DaemonClipboardConduit::send(const ClipboardConduitRequest& request) {
    std::vector<std::uint8_t> frame;
    try {
        frame = request.frame();  // refuses a body longer than a frame may carry
    } catch (...) {
        log(LogLevel::error, unencodableText);
        return;
    }
    std::shared_ptr<DesktopSocket> socket;
    {
        const std::lock_guard guard(lock_);
        if (attached_ && !closed_) {
            socket = socket_;
        }
    }
    if (!socket) {
        return;  // not claimed (yet), or over: silently dropped
    }
    writes_.async([socket = std::move(socket), frame = std::move(frame)] {
        try {
            socket->write(frame);
        } catch (...) {
            // Ends the conduit through the reader, whose next read now fails.
            socket->requestShutdown();
        }
    });
}

void DaemonClipboardConduit::close() {
    std::unique_lock guard(lock_);
    closed_ = true;
    const auto socket = socket_;
    guard.unlock();
    if (socket) {
        socket->requestShutdown();  // the reader wakes, ends quietly and closes the descriptor
    }
    // A handler call already under way finishes before close() returns, unless it is the one
    // calling close(): waiting for itself would never end.
    guard.lock();
    deliveryEnded_.wait(guard, [&] { return !delivering_ || *delivering_ == std::this_thread::get_id(); });
}

}  // namespace zendrova
