#pragma once

// Runs blocking work on a thread of its own and resumes the awaiting coroutine on its own
// executor with the work's value or exception, so the caller's executor is never blocked.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <optional>
#include <thread>
#include <utility>

namespace zendrova {

// One new detached thread per call; nothing is queued or shared between calls. The awaiting
// executor is kept busy (work-tracked) until the result has been posted back to it.
template <typename Work, typename T = std::invoke_result_t<Work&>>
asio::awaitable<T> onOwnThread(Work work) {
    auto initiation = [](auto handler, Work work) {
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        std::thread([handler = std::move(handler), work = std::move(work), guard = std::move(guard)]() mutable {
            std::exception_ptr error;
            std::optional<T> value;
            try {
                value.emplace(work());
            } catch (...) {
                error = std::current_exception();
            }
            {
                auto executor = guard.get_executor();
                asio::post(executor, [handler = std::move(handler), error, value = std::move(value)]() mutable {
                    std::move(handler)(error, std::move(value));
                });
            }
            // Last: once the work is released the executor's owner may finish and go away.
            guard.reset();
        }).detach();
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    auto result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                void(std::exception_ptr, std::optional<T>)>(
        std::move(initiation), asio::use_awaitable, std::move(work));
    co_return std::move(*result);
}

}  // namespace zendrova
