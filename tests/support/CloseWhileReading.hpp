#pragma once

// For tests of a connection whose close, from another thread, must wake a reader blocked on it,
// and whose later reads must not touch the closed descriptor number once a new socket has it.

#include "zendrova/platform/UniqueFd.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string_view>
#include <thread>

namespace zendrova::test {

template <typename Error>
struct CloseOutcome {
    bool wokeByClose = false;     // the read ended within the limit after close
    std::optional<Error> thrown;  // what the read threw; nothing when it returned
};

// Runs `read` on a thread of its own, calls `close` once the read has had time to block, and
// waits up to `limit` for the read to end. `hangUp` then ends the connection from the other
// side, so that a read close failed to wake still returns and the test does not hang.
template <typename Error>
CloseOutcome<Error> closeWhileReading(const std::function<void()>& read,
                                      const std::function<void()>& close,
                                      const std::function<void()>& hangUp,
                                      std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    std::promise<std::optional<Error>> woken;
    std::thread reader([&] {
        try {
            read();
            woken.set_value(std::nullopt);
        } catch (const Error& error) {
            woken.set_value(error);
        }
    });
    auto outcome = woken.get_future();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    close();
    const bool wokeByClose = outcome.wait_for(limit) == std::future_status::ready;
    hangUp();
    reader.join();
    return {wokeByClose, outcome.get()};
}

// A connected socket pair made right after a close, so that `reused` takes the lowest free
// number, the one just closed; `bytes` wait on it, sent from `peer`.
struct ReusedNumber {
    UniqueFd reused;
    UniqueFd peer;

    explicit ReusedNumber(std::string_view bytes) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            ADD_FAILURE() << "socketpair failed";
            return;
        }
        reused = UniqueFd(pair[0]);
        peer = UniqueFd(pair[1]);
        EXPECT_EQ(::write(peer.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }
};

}  // namespace zendrova::test
