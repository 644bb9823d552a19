// Gives the application's clean-up at most a time limit before it exits: one quick clean-up that
// completes, one slow clean-up that is left behind.
#include <zendrova/lifecycle/ExitPreparation.hpp>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <iostream>

namespace {

// Saving the application's state takes `duration`.
asio::awaitable<void> saveState(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

void exitAfter(std::chrono::milliseconds cleanupTime) {
    using namespace std::chrono_literals;
    asio::io_context main;
    zendrova::ExitPreparation exit(main.get_executor(), 200ms, [&]() { return saveState(cleanupTime); });
    asio::co_spawn(
        main,
        [&]() -> asio::awaitable<void> {
            const auto outcome = co_await exit.prepare();  // the clean-up runs once, whoever asks
            std::cout << "clean-up of " << cleanupTime.count() << " ms: "
                      << (outcome == zendrova::ExitPreparation::Outcome::completed ? "completed" : "timed out")
                      << '\n';
        },
        [](std::exception_ptr error) {
            if (error) {
                std::rethrow_exception(error);
            }
        });
    main.run();  // also lets a clean-up that overran finish before the context goes
}

}  // namespace

int main() {
    using namespace std::chrono_literals;
    exitAfter(10ms);
    exitAfter(1000ms);
    return 0;
}
