// Internal to the library: not installed.
#pragma once

// Runs blocking work on a thread of its own and resumes the awaiting coroutine on its own
// executor with the work's value or exception, so the caller's executor is never blocked.

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/any_io_executor.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/require.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace zendrova {

// The executor held by `executor` if it is a T, else nullptr. (Asio's own target() casts
// without looking.)
template <typename T>
const T* executorTargetOf(const asio::any_io_executor& executor) {
    return executor && executor.target_type() == typeid(T) ? executor.target<T>() : nullptr;
}

// The io_context an executor hands its work to, seen through strands; nullptr for another kind.
inline asio::io_context* ioContextUnder(const asio::any_io_executor& executor) {
    if (const auto* plain = executorTargetOf<asio::io_context::executor_type>(executor)) {
        return &plain->context();
    }
    if (const auto* strand = executorTargetOf<asio::strand<asio::io_context::executor_type>>(executor)) {
        return &strand->get_inner_executor().context();
    }
    if (const auto* strand = executorTargetOf<asio::strand<asio::any_io_executor>>(executor)) {
        return ioContextUnder(strand->get_inner_executor());
    }
    return nullptr;
}

// One new detached thread per call; nothing is queued or shared between calls. The caller must
// await it on an io_context, directly or through a strand or other wrapper over one.
//
// The io_context itself counts the call as work until the result has been posted back, so it
// cannot finish before then. Everything else the worker holds (the handler, its executor, which
// may be the last reference to a strand, and the work) is destroyed before that count is
// released: once it is, the context's owner may return from run() and destroy the context with
// its services, which a strand's destructor would otherwise still touch.
template <typename Work, typename T = std::invoke_result_t<Work&>>
asio::awaitable<T> onOwnThread(Work work) {
    auto initiation = [](auto handler, Work work) {
        auto executor = asio::get_associated_executor(handler);
        auto* context = ioContextUnder(executor);
        if (context == nullptr) {
            auto refusal = std::make_exception_ptr(std::invalid_argument("onOwnThread must be awaited on an io_context"));
            asio::post(executor, [handler = std::move(handler), refusal]() mutable {
                std::move(handler)(refusal, std::optional<T>());
            });
            return;
        }
        std::optional pending{asio::require(context->get_executor(), asio::execution::outstanding_work.tracked)};
        using Handler = decltype(handler);
        using Executor = decltype(executor);
        struct Job {
            Handler handler;
            Executor executor;
            Work work;
        };
        auto job = std::make_unique<Job>(Job{std::move(handler), std::move(executor), std::move(work)});
        auto worker = [](Job* started, auto pending) {
            {
                const std::unique_ptr<Job> owned(started);
                std::exception_ptr error;
                std::optional<T> value;
                try {
                    value.emplace(owned->work());
                } catch (...) {
                    error = std::current_exception();
                }
                // The error moves too: a reference left here could be the exception's last and
                // free it on this thread after the handler has read it.
                asio::post(owned->executor, [handler = std::move(owned->handler), error = std::move(error),
                                             value = std::move(value)]() mutable {
                    std::move(handler)(std::move(error), std::move(value));
                });
            }
            pending.reset();  // last: the context may be gone right after
        };
        // The job passes to the thread only once it runs: when none can start (EAGAIN at the
        // process limit), the caller is resumed here with that error instead of never.
        try {
            std::thread thread(worker, job.get(), std::move(pending));
            job.release();
            thread.detach();
        } catch (const std::system_error&) {
            asio::post(job->executor, [handler = std::move(job->handler),
                                       error = std::current_exception()]() mutable {
                std::move(handler)(std::move(error), std::optional<T>());
            });
        }
    };
    // Named, not a temporary of the co_await expression: g++ 12 destroys those twice.
    auto result = co_await asio::async_initiate<decltype(asio::use_awaitable),
                                                void(std::exception_ptr, std::optional<T>)>(
        std::move(initiation), asio::use_awaitable, std::move(work));
    co_return std::move(*result);
}

}  // namespace zendrova
