/*
 * Carries one request to the helper over a connected seqpacket socket and waits for the single
 * answer. The request's JSON goes out as the bytes of one dictionary entry, and the reply's JSON
 * comes back the same way, with a descriptor beside it when a TUN device was opened. A lost
 * connection and an unreadable answer become HelperClientError, while other send failures become
 * std::system_error.
 */
#include "zendrova/helper-protocol/HelperClient.hpp"

#include "zendrova/helper-protocol/HelperWire.hpp"
#include "zendrova/platform/MessageDictionary.hpp"
#include "zendrova/platform/SeqpacketSocket.hpp"

#include <cerrno>
#include <system_error>

namespace zendrova {
namespace {

std::string_view textOf(HelperClientError::Case errorCase) {
    switch (errorCase) {
    case HelperClientError::Case::connectionClosed:
        return HelperClientError::connectionClosedText;
    case HelperClientError::Case::unreadableReply:
        return HelperClientError::unreadableReplyText;
    }
    // Reached only by a value outside the enumeration. Having no default case lets the compiler
    // warn when a new case lacks its text.
    return {};
}

}  // namespace

HelperClientError::HelperClientError(Case errorCase)
    : Error(std::string(textOf(errorCase))), case_(errorCase) {}

HelperClient::HelperClient(const std::filesystem::path& socketPath) : socket_(Seqpacket::connect(socketPath)) {}

HelperClient::Exchange HelperClient::send(const HelperRequest& request) {
    const std::string json = request.encode();
    MessageDictionary dictionary;
    dictionary.entries.emplace(HelperWire::requestKey, MessageDictionary::Bytes(json.begin(), json.end()));
    if (!Seqpacket::send(socket_.get(), dictionary.encode())) {
        // Both errors mean the other end is gone, so they are reported like a connection that ends
        // without an answer.
        if (errno == EPIPE || errno == ECONNRESET) {
            throw HelperClientError(HelperClientError::Case::connectionClosed);
        }
        throw std::system_error(errno, std::generic_category(), "sending to the helper");
    }
    auto datagram = Seqpacket::receive(socket_.get());
    if (!datagram) {
        throw HelperClientError(HelperClientError::Case::connectionClosed);
    }
    // A truncated datagram is not decoded at all. It ends in unreadableReply, as do a malformed
    // dictionary, a missing reply entry and bad JSON.
    const auto answer = datagram->truncated ? std::nullopt : MessageDictionary::decode(datagram->bytes);
    const auto* replyBytes = answer ? answer->bytes(HelperWire::replyKey) : nullptr;
    auto reply = replyBytes ? HelperReply::decode(std::string_view(reinterpret_cast<const char*>(replyBytes->data()),
                                                                   replyBytes->size()))
                            : std::nullopt;
    if (!reply) {
        throw HelperClientError(HelperClientError::Case::unreadableReply);
    }
    Exchange exchange{std::move(*reply), UniqueFd()};
    // The entry is an index into the descriptors received with the datagram. With one descriptor,
    // index 0 moves it into the exchange; index 1 is out of range and leaves tunDescriptor
    // invalid, though the reply is still returned.
    if (const auto* index = answer->unsignedInteger(HelperWire::tunDescriptorKey);
        index != nullptr && *index < datagram->descriptors.size()) {
        exchange.tunDescriptor = std::move(datagram->descriptors[*index]);
    }
    return exchange;
}

}  // namespace zendrova
