#pragma once

#include <cstdint>
#include <string>

namespace zendrova {

/// Reads newline-terminated lines from one connected socket. The reader counts every byte
/// it takes in over the connection's whole life and refuses to go past maxControlBytes, so
/// a daemon can never make the client hold more than that, however it splits its output.
struct LineReader {
    /// The most bytes a connection may deliver over its life.
    static constexpr std::int64_t maxControlBytes = 262'144;
    /// How many bytes one read asks for.
    static constexpr std::size_t readChunkBytes = 4'096;

    int descriptor = -1;       ///< not owned
    std::string buffer;        ///< received bytes not yet returned as a line
    std::int64_t totalRead = 0;  ///< bytes taken in so far over the connection

    /// The next line without its newline (a carriage return stays), ill-formed UTF-8 replaced
    /// by U+FFFD. Raises ControlError: connectionClosed at end of stream before a newline,
    /// timedOut when the receive time-out expires, transport "read: …" or "response exceeds
    /// 262144 bytes".
    std::string readLine();
};

}  // namespace zendrova
