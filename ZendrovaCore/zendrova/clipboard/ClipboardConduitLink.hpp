#pragma once

#include "zendrova/clipboard/ClipboardConduitRequest.hpp"
#include "zendrova/clipboard/ClipboardConduitSignal.hpp"

#include <functional>

namespace zendrova {

/// One clipboard conduit as its owner sees it: started once, fed requests, closed at the end.
class ClipboardConduitLink {
public:
    /// Receives each signal of the link, in order.
    using SignalHandler = std::function<void(const ClipboardConduitSignal&)>;

    virtual ~ClipboardConduitLink() = default;

    /// Starts claiming the conduit; `handler` receives every signal, on the link's own thread.
    virtual void start(SignalHandler handler) = 0;
    /// Fire and forget: never fails to the caller.
    virtual void send(const ClipboardConduitRequest& request) = 0;
    /// Idempotent, from any thread, also from inside the handler. No signal follows.
    virtual void close() = 0;
};

}  // namespace zendrova
