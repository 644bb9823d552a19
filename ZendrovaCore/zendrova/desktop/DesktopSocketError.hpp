#pragma once

#include "zendrova/common/Error.hpp"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace zendrova {

/// The failure of every desktop socket operation once the opening exchange is over.
class DesktopSocketError : public Error {
public:
    /// The peer closed the connection; `midRecord` when part of a record had already arrived.
    struct EndOfStream {
        bool midRecord = false;  ///< part of a record had arrived
        /// Field-wise equality.
        bool operator==(const EndOfStream&) const = default;
    };
    /// A record longer than allowed; `kind` is 0 for plain frames.
    struct Oversized {
        std::uint8_t kind = 0;      ///< the record's kind; 0 for a plain frame
        std::uint32_t length = 0;   ///< the length announced, in bytes
        std::uint32_t max = 0;      ///< the largest length allowed, in bytes
        /// Field-wise equality.
        bool operator==(const Oversized&) const = default;
    };
    /// A read failed; the message is the system's error text.
    struct ReadFailed {
        std::string message;  ///< the system's error text
        /// Field-wise equality.
        bool operator==(const ReadFailed&) const = default;
    };
    /// A write failed; the message is the system's error text or writeReturnedZeroText.
    struct WriteFailed {
        std::string message;  ///< the system's error text, or writeReturnedZeroText
        /// Field-wise equality.
        bool operator==(const WriteFailed&) const = default;
    };
    /// A plain frame announced length 0.
    struct EmptyFrame {
        /// Field-wise equality.
        bool operator==(const EmptyFrame&) const = default;
    };
    /// Shut down or closed from this side, not in record mode yet, or no reader.
    struct Closed {
        /// Field-wise equality.
        bool operator==(const Closed&) const = default;
    };

    /// The alternatives a value can hold.
    using Case = std::variant<EndOfStream, Oversized, ReadFailed, WriteFailed, EmptyFrame, Closed>;

    /// The message of a write the system accepted no bytes of.
    static constexpr std::string_view writeReturnedZeroText = "write returned 0";

    /// The failure `value`.
    explicit DesktopSocketError(Case value);

    /// The failure of a socket closed from this side.
    static DesktopSocketError closed() { return DesktopSocketError(Closed{}); }

    /// The alternative held.
    const Case& value() const { return value_; }
    /// Whether the alternative held is a `C`.
    template <typename C>
    bool is() const {
        return std::holds_alternative<C>(value_);
    }

    /// Field-wise equality.
    bool operator==(const DesktopSocketError& other) const { return value_ == other.value_; }

private:
    Case value_;
};

}  // namespace zendrova
