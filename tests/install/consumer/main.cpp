// A program built against the installed core library, the way an application would use it.

#include <zendrova/helper-protocol/HelperReply.hpp>
#include <zendrova/helper-protocol/HelperRequest.hpp>
#include <zendrova/helper-protocol/TunRequestValidation.hpp>
// An asynchronous header: it needs Asio with coroutines, set up by the package for any compiler.
#include <zendrova/control/PollDelay.hpp>

#include <zendrova/common/Error.hpp>
#include <zendrova/common/Version.hpp>
#include <zendrova/control/ControlClient.hpp>
#include <zendrova/control/ControlError.hpp>
#include <zendrova/control/ControlResponse.hpp>

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <exception>
#include <string_view>
#include <iostream>

namespace {

// The library's coroutines, timers and worker threads on the application's own io_context, with
// the application's own Asio calls beside them: one timer of each, then a query that fails in
// the library and is caught here by its type.
asio::awaitable<void> asynchronousUse() {
    using namespace zendrova;
    asio::steady_timer own(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
    co_await own.async_wait(asio::use_awaitable);
    PollDelay delay;
    co_await delay.wait(std::chrono::milliseconds(1));
    const ControlClient client("/nonexistent/zendrova-consumer/control.sock", std::chrono::seconds(2));
    try {
        co_await client.query(ControlRequest::Status{});
        std::cout << "query: answered\n";
    } catch (const ControlError& error) {
        std::cout << "query: " << error.what() << (error.is<ControlError::NotResponding>() ? "" : " (another case)")
                  << '\n';
    }
}

}  // namespace

int main() {
    using namespace zendrova;
    // The checking script compares this line with the version the package files declare.
    std::cout << "library version: " << libraryVersion().text()
              << (libraryVersion() == headerVersion ? "" : " (the headers say otherwise)") << '\n';
    std::cout << HelperRequest::hello().encode() << '\n';

    const auto environment = TunRequestValidation::Environment::fromTexts("192.168.1.1", {"192.168.1.23/24"});
    const char* requests[][2] = {{"10.0.0.2", "10.0.0.0/24"}, {"192.168.1.50", "192.168.1.0/24"}};
    for (const auto& [address, cidr] : requests) {
        const auto failure =
            TunRequestValidation::failureOf(TunRequestValidation::validate(address, cidr, 1400, environment));
        std::cout << address << ' ' << cidr << ": "
                  << (failure ? TunRequestValidation::errorDescription(*failure) : "accepted") << '\n';
    }

    const auto reply = HelperReply::decode(R"({"result":"busy"})");
    std::cout << "reply: " << reply.value().failureMessage().value() << '\n';

    // Every failure of decoding a daemon's reply is caught through the library's one base.
    for (const char* line : {R"({"kind":"peer_list"})", R"({"kind":"status")", R"({"kind":"hello","protocol_version":"5"})"}) {
        try {
            ControlResponse::decode(line);
            std::cout << "decoded\n";
        } catch (const ControlError& error) {
            std::cout << "control error: " << error.what() << '\n';
        } catch (const zendrova::Error& error) {
            std::cout << "library error: " << (std::string_view(error.what()).empty() ? "without text" : "with text")
                      << '\n';
        }
    }

    asio::io_context context;
    asio::co_spawn(context, asynchronousUse(), [](std::exception_ptr failure) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    });
    context.run();
    return 0;
}
