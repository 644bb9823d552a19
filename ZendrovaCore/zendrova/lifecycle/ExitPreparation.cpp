#include "zendrova/lifecycle/ExitPreparation.hpp"

#include "zendrova/platform/BootClock.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/redirect_error.hpp>
#include <asio/error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <optional>

namespace zendrova {

// A one-shot outcome: set once, the first resolve wins. Waiters sleep on a timer that never
// expires by itself; resolving cancels it, which wakes them all.
class ExitPreparation::OutcomeLatch {
public:
    explicit OutcomeLatch(const asio::any_io_executor& executor)
        : wakeUp_(executor, asio::steady_timer::time_point::max()) {}

    void resolve(Outcome outcome) {
        if (outcome_) {
            return;
        }
        outcome_ = outcome;
        wakeUp_.cancel();
    }

    asio::awaitable<Outcome> value() {
        while (!outcome_) {
            std::error_code ignored;
            co_await wakeUp_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        co_return *outcome_;
    }

private:
    std::optional<Outcome> outcome_;
    asio::steady_timer wakeUp_;
};

ExitPreparation::ExitPreparation(asio::any_io_executor mainExecutor, std::chrono::steady_clock::duration timeout,
                                 Cleanup cleanup)
    : executor_(std::move(mainExecutor)), timeout_(timeout), cleanup_(std::move(cleanup)) {}

ExitPreparation::~ExitPreparation() = default;

bool ExitPreparation::hasStarted() const { return preparation_ != nullptr; }

asio::awaitable<ExitPreparation::Outcome> ExitPreparation::prepare() {
    if (!preparation_) {
        auto latch = std::make_shared<OutcomeLatch>(executor_);
        preparation_ = latch;

        // The worker and the timer own what they use, so they may outlive this object.
        asio::co_spawn(
            executor_,
            [latch, cleanup = cleanup_]() -> asio::awaitable<void> {
                try {
                    co_await cleanup();
                } catch (...) {
                    // The clean-up has ended either way; waiting longer would gain nothing.
                }
                latch->resolve(Outcome::completed);
            },
            asio::detached);

        asio::co_spawn(
            executor_,
            [latch, timeout = timeout_]() -> asio::awaitable<void> {
                // The limit counts while the machine sleeps, as the user's wait does.
                BootTimer timer(co_await asio::this_coro::executor,
                                std::chrono::duration_cast<BootClock::duration>(timeout));
                std::error_code error;
                co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
                if (error != asio::error::operation_aborted) {
                    latch->resolve(Outcome::timedOut);
                }
            },
            asio::detached);
    }
    // Keeps the latch alive for this waiter even if the object goes away meanwhile.
    const auto latch = preparation_;
    co_return co_await latch->value();
}

}  // namespace zendrova
