/*
 * Runs submitted tasks on one worker thread, which takes them from the front of a deque and runs
 * each with the mutex released, so a task may itself submit more. One condition variable serves
 * both directions: it wakes the worker for new tasks or stopping, and drain when the finished
 * count moves.
 */
#include "zendrova/platform/SerialQueue.hpp"

#include "zendrova/platform/ThreadName.hpp"

namespace zendrova {

std::string SerialQueue::threadNameFor(std::string_view label) {
    std::string_view name = label;
    while (name.size() > maxThreadNameBytes) {
        const auto dot = name.find('.');
        if (dot == std::string_view::npos) {
            return std::string(name.substr(0, maxThreadNameBytes));
        }
        name.remove_prefix(dot + 1);
    }
    return std::string(name);
}

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {
    worker_ = std::thread([this] { work(); });
}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    worker_.join();
}

void SerialQueue::async(Task task) {
    {
        const std::lock_guard guard(mutex_);
        tasks_.push_back(std::move(task));
        ++submitted_;
    }
    // The worker and drain callers wait on the same condition, so notify_one could wake the wrong
    // one.
    changed_.notify_all();
}

void SerialQueue::drain() {
    if (std::this_thread::get_id() == worker_.get_id()) {
        return;
    }
    std::unique_lock lock(mutex_);
    // Tasks finish in submission order, so with 5 submitted and 3 finished two more completions
    // end the wait, whatever is queued meanwhile.
    const std::uint64_t target = submitted_;
    changed_.wait(lock, [&] { return finished_ >= target; });
}

void SerialQueue::work() {
    setCurrentThreadName(threadNameFor(label_));
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !tasks_.empty() || stopping_; });
        if (tasks_.empty()) {
            return;  // stopping, and nothing left to run
        }
        Task task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        try {
            task();
        } catch (...) {
            // One failing task must not take the queue down with it.
        }
        task = nullptr;  // release what the task captured before reporting it finished
        lock.lock();
        ++finished_;
        changed_.notify_all();
    }
}

}  // namespace zendrova
