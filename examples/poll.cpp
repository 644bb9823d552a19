// Polls the mesh daemon of instance "work" in $HOME a few times and prints each change of its
// health, the way an application's status view does.
#include <zendrova/configuration/MeshPaths.hpp>
#include <zendrova/control/ControlClient.hpp>
#include <zendrova/control/MeshPoller.hpp>
#include <zendrova/control/PollCadence.hpp>
#include <zendrova/control/PollDelay.hpp>
#include <zendrova/control/PollPublication.hpp>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <cstdlib>
#include <exception>
#include <iostream>

namespace {

void show(const zendrova::DaemonHealth& health) {
    if (const auto* snapshot = health.snapshot()) {
        std::cout << "healthy: " << snapshot->peers.size() << " peers\n";
    } else if (health.is<zendrova::DaemonHealth::Failing>()) {
        std::cout << "failing: " << std::get<zendrova::DaemonHealth::Failing>(health.value).message << '\n';
    } else {
        std::cout << "unconfirmed\n";
    }
}

asio::awaitable<void> pollLoop(zendrova::MeshPoller& poller, const zendrova::ControlQuerying& daemon,
                               zendrova::PollDelay& delay, int polls) {
    zendrova::PollPublication publication;
    for (int poll = 0; poll < polls; ++poll) {
        const zendrova::DaemonHealth health = co_await poller.step(daemon);
        if (publication.shouldPublish(health)) {
            show(health);  // only changes reach the view
        }
        // A short pause here; an application uses PollCadence::nanoseconds(panelVisible,
        // viewerOpen, health), and delay.wake() ends the pause when a view opens.
        co_await delay.wait(std::chrono::milliseconds(10));
    }
}

}  // namespace

int main() {
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        std::cerr << "HOME is not set\n";
        return 2;
    }
    asio::io_context context;
    const zendrova::ControlClient daemon(zendrova::MeshPaths{home}, "work", std::chrono::seconds(2));
    // Two failed polls in a row make the daemon "failing"; no remembered-peers database.
    zendrova::MeshPoller poller(context.get_executor(), 2, std::nullopt);
    zendrova::PollDelay delay;
    std::exception_ptr failure;
    asio::co_spawn(context, pollLoop(poller, daemon, delay, 3), [&](std::exception_ptr error) { failure = error; });
    context.run();  // returns once the loop has ended
    if (failure) {
        std::rethrow_exception(failure);
    }
    return 0;
}
