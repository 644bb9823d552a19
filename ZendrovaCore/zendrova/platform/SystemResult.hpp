#pragma once

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace zendrova {

/// The errno of a failed system call, carried as a value instead of in errno.
struct SystemFailure {
    int error = 0;  ///< the errno value; never 0 in a failure

    /// The calling thread's errno, read at once after the call that failed; EIO when a call
    /// failed without saying why, so a failure never reads as success.
    static SystemFailure ofErrno() { return {errno != 0 ? errno : EIO}; }

    /// Field-wise equality.
    bool operator==(const SystemFailure&) const = default;
};

/// What a call at the system-call edge gave: its value, or the errno it failed with. The caller
/// checks it before taking the value; nothing of it passes through errno. "Not found" is a value
/// (an empty optional, say), never a failure, so a lookup that failed is never read as absence.
template <typename Value>
class SystemResult {
public:
    /// A success carrying `value`.
    SystemResult(Value value) : state_(std::in_place_index<0>, std::move(value)) {}
    /// A failure always has a reason: an errno of 0 is taken as EIO.
    SystemResult(SystemFailure failure)
        : state_(std::in_place_index<1>, SystemFailure{failure.error != 0 ? failure.error : EIO}) {}

    /// Whether the call succeeded.
    bool succeeded() const { return state_.index() == 0; }
    /// Whether the call succeeded.
    explicit operator bool() const { return succeeded(); }

    /// The errno of the failure; 0 after success.
    int error() const { return succeeded() ? 0 : std::get<1>(state_).error; }

    /// The value; reading it after a failure is a programming error.
    Value& operator*() & { return std::get<0>(state_); }
    /// The value; reading it after a failure is a programming error.
    const Value& operator*() const& { return std::get<0>(state_); }
    /// The value, moved out; reading it after a failure is a programming error.
    Value&& operator*() && { return std::get<0>(std::move(state_)); }
    /// The value's members; reading them after a failure is a programming error.
    Value* operator->() { return &std::get<0>(state_); }
    /// The value's members; reading them after a failure is a programming error.
    const Value* operator->() const { return &std::get<0>(state_); }

    /// The value, or nothing after a failure; for a SystemResult<bool>, the verdict or none.
    std::optional<Value> valueIfSucceeded() const {
        return succeeded() ? std::optional<Value>(std::get<0>(state_)) : std::nullopt;
    }

    /// The value, or the failure thrown as std::system_error naming `what`.
    Value& valueOrThrow(const char* what) & {
        throwIfFailed(what);
        return std::get<0>(state_);
    }
    /// The value, moved out, or the failure thrown as std::system_error naming `what`.
    Value&& valueOrThrow(const char* what) && {
        throwIfFailed(what);
        return std::get<0>(std::move(state_));
    }

private:
    void throwIfFailed(const char* what) const {
        if (!succeeded()) {
            throw std::system_error(error(), std::generic_category(), what);
        }
    }

    std::variant<Value, SystemFailure> state_;
};

/// Success that carries nothing, or the errno of the failure.
struct Done {
    /// Field-wise equality.
    bool operator==(const Done&) const = default;
};
/// The outcome of a call that gives nothing back but may fail.
using SystemStatus = SystemResult<Done>;

}  // namespace zendrova
