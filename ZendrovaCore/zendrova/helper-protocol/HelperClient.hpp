#pragma once

#include "zendrova/common/Error.hpp"

#include "zendrova/helper-protocol/HelperReply.hpp"
#include "zendrova/helper-protocol/HelperRequest.hpp"
#include "zendrova/platform/UniqueFd.hpp"

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace zendrova {

/// Why an exchange with the helper produced no reply.
class HelperClientError : public Error {
public:
    /// What went wrong.
    enum class Case {
        /// The helper closed the connection without answering: it refused this client.
        connectionClosed,
        /// The helper's answer is not a reply this client can read.
        unreadableReply,
    };
    /// what() of connectionClosed.
    static constexpr std::string_view connectionClosedText = "the helper closed the connection without a reply";
    /// what() of unreadableReply.
    static constexpr std::string_view unreadableReplyText = "the helper's reply could not be read";

    /// The error of `errorCase`, with its text as what().
    explicit HelperClientError(Case errorCase);
    /// What went wrong.
    Case errorCase() const { return case_; }

private:
    Case case_;
};

/// The application's end of one connection to the helper: one request, one reply, in order.
/// Not synchronised: one thread at a time sends on a client; threads that talk to the helper at
/// once each use a client (a connection) of their own.
class HelperClient {
public:
    /// Where the helper listens.
    static constexpr std::string_view defaultSocketPath = "/run/zendrova/com.zendrova.helper.sock";

    /// The reply to one request, with the descriptor it carried.
    struct Exchange {
        HelperReply reply;  ///< the helper's reply
        /// The TUN device of a successful "openTun"; invalid otherwise.
        UniqueFd tunDescriptor;
    };

    /// Connects; throws std::system_error when the helper is not reachable.
    explicit HelperClient(const std::filesystem::path& socketPath = defaultSocketPath);

    /// Sends the request and waits for its reply. Throws HelperClientError, or std::system_error
    /// when the request cannot be sent.
    Exchange send(const HelperRequest& request);

    /// The connected socket's descriptor, still owned by the client.
    int socket() const { return socket_.get(); }

private:
    UniqueFd socket_;
};

}  // namespace zendrova
