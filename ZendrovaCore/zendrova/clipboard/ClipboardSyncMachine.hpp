#pragma once

#include "zendrova/clipboard/ClipboardConduitEvent.hpp"
#include "zendrova/clipboard/ClipboardConduitRequest.hpp"
#include "zendrova/clipboard/ClipboardSyncState.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace zendrova {

/// How the clipboard sharing of one conduit should look to the user.
enum class ClipboardSyncIndicator {
    normal,       ///< sharing works, or is getting ready
    paused,       ///< sharing is paused
    disabled,     ///< sharing is switched off; focusing the view asks to re-arm it
    unavailable,  ///< the conduit is unsupported, legacy or closed for good
};

/// Decides, for one clipboard conduit, when to read the remote clipboard, when to push local text
/// to the peer and when to put remote text on the local pasteboard, without echoing a change back
/// to where it came from. A pure value: its owner feeds it inputs and carries out the commands it
/// returns. Markers are the local pasteboard's change counts, compared only for equality.
class ClipboardSyncMachine {
public:
    /// A change count of the local pasteboard; only compared for equality.
    using Marker = std::int64_t;

    /// What a local pasteboard read found.
    struct LocalContent {
        /// Text, which is a local change to send.
        struct Text {
            std::string text;  ///< the pasteboard's text
            /// Field-wise equality.
            bool operator==(const Text&) const = default;
        };
        /// Nothing to send, and not a local change.
        struct Nothing {
            /// Field-wise equality.
            bool operator==(const Nothing&) const = default;
        };
        /// A local change that cannot be sent.
        struct Unsendable {
            /// Field-wise equality.
            bool operator==(const Unsendable&) const = default;
        };
        /// The read failed; one retry is granted.
        struct Unreadable {
            /// Field-wise equality.
            bool operator==(const Unreadable&) const = default;
        };

        /// The alternatives a value can hold.
        using Case = std::variant<Text, Nothing, Unsendable, Unreadable>;
        /// The alternative held.
        Case value;

        /// Holds `content` as its alternative.
        template <typename C>
            requires std::constructible_from<Case, C&&>
        LocalContent(C&& content) : value(std::forward<C>(content)) {}  // NOLINT: implicit on purpose

        /// Field-wise equality.
        bool operator==(const LocalContent&) const = default;
    };

    /// What the owner feeds the machine. Most inputs carry the local marker at the time.
    struct Input {
        /// The conduit delivered an event.
        struct Event {
            ClipboardConduitEvent event;  ///< the event
            Marker marker = 0;            ///< the local marker
            /// Field-wise equality.
            bool operator==(const Event&) const = default;
        };
        /// The owner starts (re)claiming the conduit.
        struct Connecting {
            Marker marker = 0;  ///< the local marker; not used
            /// Field-wise equality.
            bool operator==(const Connecting&) const = default;
        };
        /// The owner's remote-desktop view became focused.
        struct FocusGained {
            Marker marker = 0;  ///< the local marker
            /// Field-wise equality.
            bool operator==(const FocusGained&) const = default;
        };
        /// The owner's remote-desktop view lost focus.
        struct FocusLost {
            Marker marker = 0;  ///< the local marker
            /// Field-wise equality.
            bool operator==(const FocusLost&) const = default;
        };
        /// The owner observed the local marker; it may repeat.
        struct LocalChanged {
            Marker marker = 0;  ///< the local marker observed
            /// Field-wise equality.
            bool operator==(const LocalChanged&) const = default;
        };
        /// Answers a readLocal command; `marker` is the marker the content was read at.
        struct LocalContentRead {
            Marker marker = 0;     ///< the marker the content was read at
            LocalContent content;  ///< what the read found
            /// Field-wise equality.
            bool operator==(const LocalContentRead&) const = default;
        };
        /// Answers a writeLocal command that succeeded; the marker after the write, when known.
        struct LocalWritten {
            std::optional<Marker> marker;  ///< the marker after the write; absent when unknown
            /// Field-wise equality.
            bool operator==(const LocalWritten&) const = default;
        };
        /// Answers a writeLocal command that failed.
        struct LocalWriteFailed {
            Marker marker = 0;  ///< the local marker after the failure
            /// Field-wise equality.
            bool operator==(const LocalWriteFailed&) const = default;
        };
        /// The conduit cannot be used.
        struct MarkUnsupported {
            /// Field-wise equality.
            bool operator==(const MarkUnsupported&) const = default;
        };
        /// The conduit is closed for good.
        struct MarkClosed {
            /// Field-wise equality.
            bool operator==(const MarkClosed&) const = default;
        };
        /// Start over.
        struct Reset {
            /// Field-wise equality.
            bool operator==(const Reset&) const = default;
        };

        /// The alternatives a value can hold.
        using Case = std::variant<Event, Connecting, FocusGained, FocusLost, LocalChanged, LocalContentRead,
                                  LocalWritten, LocalWriteFailed, MarkUnsupported, MarkClosed, Reset>;
        /// The alternative held.
        Case value;

        /// Holds `input` as its alternative.
        template <typename C>
            requires std::constructible_from<Case, C&&>
        Input(C&& input) : value(std::forward<C>(input)) {}  // NOLINT: implicit on purpose

        /// Field-wise equality.
        bool operator==(const Input&) const = default;
    };

    /// What the owner is to carry out. The owner answers each ReadLocal with exactly one
    /// LocalContentRead and each WriteLocal with exactly one LocalWritten or LocalWriteFailed.
    struct Command {
        /// Send this request on the conduit.
        struct Send {
            ClipboardConduitRequest request;  ///< the request to send
            /// Field-wise equality.
            bool operator==(const Send&) const = default;
        };
        /// Put this text on the local pasteboard; answer with localWritten or localWriteFailed.
        struct WriteLocal {
            std::string text;  ///< the remote text to put there
            /// Field-wise equality.
            bool operator==(const WriteLocal&) const = default;
        };
        /// Read the local pasteboard; answer with localContent.
        struct ReadLocal {
            /// Field-wise equality.
            bool operator==(const ReadLocal&) const = default;
        };

        /// The alternatives a value can hold.
        using Case = std::variant<Send, WriteLocal, ReadLocal>;
        /// The alternative held.
        Case value;

        /// Holds `command` as its alternative.
        template <typename C>
            requires std::constructible_from<Case, C&&>
        Command(C&& command) : value(std::forward<C>(command)) {}  // NOLINT: implicit on purpose

        /// Field-wise equality.
        bool operator==(const Command&) const = default;
    };

    /// Commands in the order they are to be carried out.
    using Commands = std::vector<Command>;

    /// A read request awaiting its answer, with the counters as they were when it was issued.
    struct InFlightRead {
        std::uint64_t id = 0;          ///< the request id
        std::uint64_t seq = 0;         ///< the remote sequence being read
        std::uint64_t generation = 0;  ///< the machine's generation when the read was issued
        std::uint64_t localWins = 0;   ///< the count of local wins when the read was issued
        /// Field-wise equality.
        bool operator==(const InFlightRead&) const = default;
    };
    /// A write request awaiting its answer.
    struct InFlightWrite {
        std::uint64_t id = 0;  ///< the request id
        Marker marker = 0;     ///< the local marker whose text it sends
        /// Field-wise equality.
        bool operator==(const InFlightWrite&) const = default;
    };
    /// A local pasteboard read in progress, with the remote change it moved aside.
    struct LocalRead {
        std::optional<std::uint64_t> parkedHost;  ///< the pending remote sequence moved aside
        /// Field-wise equality.
        bool operator==(const LocalRead&) const = default;
    };
    /// A local read retry granted for this marker.
    struct UnreadableRetry {
        Marker marker = 0;      ///< the marker whose read failed
        bool retried = false;   ///< whether the retry has been used
        /// Field-wise equality.
        bool operator==(const UnreadableRetry&) const = default;
    };

    /// A fresh machine; `focused` says whether the owner's view is focused now.
    explicit ClipboardSyncMachine(bool focused) : focused_(focused) {}

    /// Steps the machine; the commands are to be carried out in order.
    Commands handle(const Input& input);

    /// Whether the owner's view is focused; nothing is read, pushed or applied while it is not.
    bool focused() const { return focused_; }
    /// The state the daemon last reported or the machine set; absent before any.
    const std::optional<ClipboardSyncState>& state() const { return state_; }
    /// The local marker already accounted for, if any.
    std::optional<Marker> baseline() const { return baseline_; }
    /// The highest remote sequence not yet read, if any.
    std::optional<std::uint64_t> pendingHost() const { return pendingHost_; }
    /// Bumped whenever outstanding remote reads are disowned.
    std::uint64_t generation() const { return generation_; }
    /// The local marker the machine's own pasteboard write produced, if any.
    std::optional<Marker> ownMarker() const { return ownMarker_; }
    /// How the sharing should look to the user, derived from the state.
    ClipboardSyncIndicator indicator() const;

    /// Field-wise equality.
    bool operator==(const ClipboardSyncMachine&) const = default;

private:
    Commands onEvent(const ClipboardConduitEvent& event, Marker m);
    Commands onStatus(const ClipboardSyncState& s, Marker m);
    Commands onText(std::uint64_t id, const std::string& text, Marker m);
    Commands onConnecting();
    Commands onFocusGained(Marker m);
    Commands onFocusLost(Marker m);
    Commands onLocalContent(Marker m, const LocalContent& content);
    Commands onLocalWritten(std::optional<Marker> m);
    Commands onLocalWriteFailed(Marker m);
    Commands onMark(ClipboardSyncState terminal);
    Commands onReset();

    bool isState(ClipboardSyncState::Case value) const { return state_ && state_->is(value); }
    bool isNew(Marker m) const;
    bool unreadableIs(Marker m, bool retried) const;
    void raisePending(std::optional<std::uint64_t> seq);
    void setBaseline(Marker m);
    void clearUnreadable();
    Commands park();
    void abandonLocalRead();
    Commands startReadIfIdle();
    Commands considerLocalChange(Marker m);
    Commands retryUnreadable(Marker m, std::optional<std::uint64_t> parked);
    std::uint64_t takeID() { return nextID_++; }

    bool focused_;
    std::optional<ClipboardSyncState> state_;
    std::optional<Marker> baseline_;
    std::optional<std::uint64_t> pendingHost_;  ///< highest remote sequence not yet read
    std::uint64_t generation_ = 0;              ///< bumped to disown outstanding remote reads
    std::optional<Marker> ownMarker_;           ///< produced by our own pasteboard write
    bool baselined_ = false;                    ///< a first active or paused status set the baseline
    std::optional<Marker> attempted_;           ///< marker whose text was last sent to the peer
    std::uint64_t nextID_ = 1;
    std::optional<InFlightRead> read_;
    std::optional<InFlightWrite> write_;
    std::optional<LocalRead> localPurpose_;
    std::uint64_t localWins_ = 0;              ///< local reads that produced a local change
    std::optional<std::uint64_t> applying_;    ///< remote sequence handed out for a local write
    std::optional<std::uint64_t> retriedApply_;  ///< remote sequence re-queued once after a failed write
    std::optional<UnreadableRetry> unreadable_;
    bool heldThisUnreadableRun_ = false;
};

}  // namespace zendrova
