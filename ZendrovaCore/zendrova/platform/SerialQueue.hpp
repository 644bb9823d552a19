#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zendrova {

/// Runs tasks one at a time, in submission order, on one worker thread of its own.
///
///     SerialQueue writes("zendrova.example.write");
///     writes.async([] { ... });
///     writes.drain();  // every task submitted before has finished
///
/// The worker is named after the label's trailing dot-separated components that fit a thread
/// name ("example.write"). A task that throws does not stop the queue: the exception is dropped.
/// Destruction runs what is queued, then joins the worker; a task must not destroy its own queue.
class SerialQueue {
public:
    /// A unit of work; what it throws is dropped.
    using Task = std::function<void()>;

    /// Starts the worker thread, named after `label`.
    explicit SerialQueue(std::string label);
    /// Runs the queued tasks, then joins the worker.
    ~SerialQueue();

    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    /// The label given at construction.
    const std::string& label() const { return label_; }

    /// Queues the task and returns at once.
    void async(Task task);

    /// Waits until every task queued before this call has finished. Called from one of the
    /// queue's own tasks it would wait for itself, so there it returns at once.
    void drain();

    /// The name the worker thread carries.
    static std::string threadNameFor(std::string_view label);

private:
    void work();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task> tasks_;       ///< guarded by mutex_
    std::uint64_t submitted_ = 0;  ///< guarded by mutex_
    std::uint64_t finished_ = 0;   ///< guarded by mutex_
    bool stopping_ = false;        ///< guarded by mutex_
    std::thread worker_;
};

}  // namespace zendrova
