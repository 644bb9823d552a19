#pragma once

#include "zendrova/control/ControlConnection.hpp"
#include "zendrova/control/ControlRequest.hpp"
#include "zendrova/control/ControlResponse.hpp"
#include "zendrova/desktop/DesktopRecordReader.hpp"
#include "zendrova/desktop/DesktopSocketError.hpp"
#include "zendrova/desktop/DesktopWireRecord.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zendrova {

/// A connection to a daemon's control socket that opens as a control conversation and, once the
/// daemon accepts a desktop-type request, carries length-prefixed records in both directions.
///
/// Threads: one thread opens and reads; any thread may write (writes are serialised) and call
/// requestShutdown, which wakes a blocked reader and makes later writes fail. close shuts the
/// socket down too and may come from any thread: a read or write in progress ends, and the
/// number is given back only once it has, so none reaches a reused number. Locks: `lock_`
/// guards the shut-down flag and the relay, `writeLock_` serialises writes (taken before
/// `lock_` when both are held); the connection's own lock is always taken last.
class DesktopSocket {
public:
    /// Connects with `timeout` seconds as send and receive time-out for the opening exchange.
    /// Raises ControlError.
    static std::shared_ptr<DesktopSocket> connect(std::string_view socketPath, double timeout);

    /// Takes over a connected socket in line mode, before open().
    explicit DesktopSocket(UniqueFd descriptor);
    ~DesktopSocket();  ///< closes the descriptor if close has not

    DesktopSocket(const DesktopSocket&) = delete;
    DesktopSocket& operator=(const DesktopSocket&) = delete;

    /// Runs once on a fresh socket: the handshake, then `request`; `info` replies are consumed
    /// (a relay they name becomes relayURL) and the first other reply is returned. An `ok` reply
    /// switches the socket to record mode; any other reply leaves it in line mode, unwritable.
    /// Raises ControlError, or the JSON reader's errors for an undecodable reply.
    ControlResponse open(const ControlRequest& request);

    /// Writes all the bytes. Throws DesktopSocketError: closed before record mode, after a failed
    /// write or once shut down from this side; writeFailed otherwise.
    void write(std::span<const std::uint8_t> bytes);

    /// The next plain frame or typed record. Throws DesktopSocketError: closed before record mode
    /// and for any failure once this side has shut down; otherwise the reader's error.
    std::vector<std::uint8_t> readFrame(std::uint32_t maxLength);
    /// The next typed record, each kind bounded by `maxPayload`; fails as readFrame does.
    DesktopWireRecord readRecord(const DesktopRecordReader::MaxPayload& maxPayload);

    /// Shuts the connection down in both directions (the descriptor stays open). Any thread.
    void requestShutdown() noexcept;

    /// Shuts the socket down and releases the descriptor (once no read or write is in progress);
    /// later calls do nothing.
    void close() noexcept;

    /// The last relay an `info` reply named during the opening exchange.
    std::optional<std::string> relayURL() const;

private:
    bool isShutDown() const;
    template <typename Read>
    auto readInRecordMode(Read&& read);

    mutable std::mutex lock_;
    ControlConnection connection_;  ///< its lines are read by the opening and reading thread only
    bool shutDown_ = false;   ///< guarded by lock_
    std::optional<std::string> relayURL_;  ///< guarded by lock_

    std::mutex writeLock_;
    bool writeBroken_ = false;  ///< guarded by writeLock_
    bool writable_ = false;     ///< guarded by writeLock_

    /// Used by the opening and reading thread only.
    std::optional<DesktopRecordReader> records_;
};

}  // namespace zendrova
