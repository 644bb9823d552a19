#pragma once

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include <chrono>
#include <functional>
#include <memory>

namespace zendrova {

/// A bounded clean-up before the application exits: `prepare` finishes when the clean-up returns
/// or when the time limit passes, whichever comes first. The clean-up runs at most once; every
/// call of `prepare`, concurrent or later, gets the outcome of the first. Neither side is
/// cancelled when the other wins: a clean-up that overruns keeps running, and the timer still
/// fires after an early completion (to no effect).
///
/// Confined to the main executor (one thread runs it), so it needs no lock.
class ExitPreparation {
public:
    /// The clean-up returned in time, or the time limit passed first.
    enum class Outcome { completed, timedOut };
    /// The application's clean-up, started by the first `prepare`.
    using Cleanup = std::function<asio::awaitable<void>()>;

    /// Runs `cleanup` on `mainExecutor` when first prepared, bounded by `timeout`.
    ExitPreparation(asio::any_io_executor mainExecutor, std::chrono::steady_clock::duration timeout,
                    Cleanup cleanup);
    /// Destroys the object.
    ~ExitPreparation();
    ExitPreparation(const ExitPreparation&) = delete;
    ExitPreparation& operator=(const ExitPreparation&) = delete;

    /// Never fails. A clean-up that throws counts as having returned.
    asio::awaitable<Outcome> prepare();

    /// True once the first `prepare` has started the clean-up.
    bool hasStarted() const;

    class OutcomeLatch;

private:
    asio::any_io_executor executor_;
    std::chrono::steady_clock::duration timeout_;
    Cleanup cleanup_;
    std::shared_ptr<OutcomeLatch> preparation_;
};

}  // namespace zendrova
