/*
 * Steps the clipboard state machine: each input reaches one rule, which updates the fields and
 * returns at most one command. A remote change waits in pendingHost_, becomes read_ when requested
 * and applying_ while its text is being put on the local pasteboard. A local change goes through
 * localPurpose_ while the pasteboard is read and write_ while the peer has yet to answer. Local
 * changes are considered before remote ones, and a remote sequence set aside for a local read
 * comes back only if that read yields no local change. Marker comparisons are what stop a change
 * from echoing.
 */
#include "zendrova/clipboard/ClipboardSyncMachine.hpp"

#include "zendrova/clipboard/ClipboardConduitWire.hpp"
#include "zendrova/common/Overloaded.hpp"
#include "zendrova/common/UTF8.hpp"

#include <algorithm>

namespace zendrova {

using State = ClipboardSyncState::Case;
using Commands = ClipboardSyncMachine::Commands;

// ---- Definitions shared by the rules ----

// A marker none of baseline, ownMarker and attempted accounts for (an absent field matches nothing).
bool ClipboardSyncMachine::isNew(Marker m) const {
    return baseline_ != m && ownMarker_ != m && attempted_ != m;
}

bool ClipboardSyncMachine::unreadableIs(Marker m, bool retried) const {
    return unreadable_ && unreadable_->marker == m && unreadable_->retried == retried;
}

// Only ever raises the pending sequence: with 5 pending, 3 leaves it at 5 and 8 makes it 8. An
// absent sequence changes nothing.
void ClipboardSyncMachine::raisePending(std::optional<std::uint64_t> seq) {
    if (seq) {
        pendingHost_ = pendingHost_ ? std::max(*pendingHost_, *seq) : *seq;
    }
}

void ClipboardSyncMachine::clearUnreadable() {
    unreadable_.reset();
    heldThisUnreadableRun_ = false;
}

// Moving to another marker also ends the retry state of the old one. Rules that must leave that
// state alone assign baseline_ directly.
void ClipboardSyncMachine::setBaseline(Marker m) {
    baseline_ = m;
    if (unreadable_ && unreadable_->marker != m) {
        clearUnreadable();
    }
}

// Moves the pending sequence into the local read, since whether it is still wanted depends on what
// the pasteboard holds. A Changed event arriving meanwhile starts a new pending value beside it.
Commands ClipboardSyncMachine::park() {
    localPurpose_ = LocalRead{pendingHost_};
    pendingHost_.reset();
    return {Command::ReadLocal{}};
}

// A local read that will not be answered gives back the remote change it moved aside.
void ClipboardSyncMachine::abandonLocalRead() {
    if (localPurpose_) {
        raisePending(localPurpose_->parkedHost);
    }
    localPurpose_.reset();
}

// The single place where a remote read is issued. An unused local retry holds it back, because
// remote text applied now could overwrite a local change that has not been read yet. A write in
// flight does not.
Commands ClipboardSyncMachine::startReadIfIdle() {
    const bool retryPending = unreadable_ && !unreadable_->retried;
    if (!focused_ || !isState(State::active) || read_ || applying_ || localPurpose_ || retryPending ||
        !pendingHost_) {
        return {};
    }
    const auto id = takeID();
    // Snapshots both counters, so that onText can tell whether the answer has been overtaken.
    read_ = InFlightRead{id, *pendingHost_, generation_, localWins_};
    pendingHost_.reset();
    return {Command::Send{ClipboardConduitRequest::Read{id}}};
}

Commands ClipboardSyncMachine::considerLocalChange(Marker m) {
    if (!focused_ || !isState(State::active) || !baselined_) {
        return {};
    }
    if (write_ || localPurpose_ || applying_) {
        return {};
    }
    // A new marker is read unless its retry is already spent; an accounted one is read again only
    // while its retry is unused.
    const bool fresh = isNew(m) && !unreadableIs(m, true);
    const bool retry = !isNew(m) && unreadableIs(m, false);
    if (!fresh && !retry) {
        return {};
    }
    // Spent before the read starts, so a second failure at this marker is final.
    if (unreadableIs(m, false)) {
        unreadable_->retried = true;
    }
    return park();
}

// Handles a failed pasteboard read. If marker 5 fails first, its retry is recorded and remote
// reads wait; the next trigger at 5 reads again. If that fails too, the remote change is released.
// Should marker 6 then fail in the same run, it gets no retry, so a series of failures cannot hold
// remote reads back indefinitely.
Commands ClipboardSyncMachine::retryUnreadable(Marker m, std::optional<std::uint64_t> parked) {
    raisePending(parked);
    if (!unreadableIs(m, true)) {
        if (!heldThisUnreadableRun_) {
            unreadable_ = UnreadableRetry{m, false};
            heldThisUnreadableRun_ = true;
            return {};
        }
        unreadable_ = UnreadableRetry{m, true};
    }
    return startReadIfIdle();
}

// ---- The rules, one per input ----

Commands ClipboardSyncMachine::handle(const Input& input) {
    return std::visit(
        Overloaded{
            [this](const Input::Event& in) { return onEvent(in.event, in.marker); },
            [this](const Input::Connecting&) { return onConnecting(); },
            [this](const Input::FocusGained& in) { return onFocusGained(in.marker); },
            [this](const Input::FocusLost& in) { return onFocusLost(in.marker); },
            [this](const Input::LocalChanged& in) {
                // While paused, local changes are absorbed into the baseline, so resuming does not
                // push them.
                if (isState(State::paused)) {
                    setBaseline(in.marker);
                }
                return considerLocalChange(in.marker);
            },
            [this](const Input::LocalContentRead& in) { return onLocalContent(in.marker, in.content); },
            [this](const Input::LocalWritten& in) { return onLocalWritten(in.marker); },
            [this](const Input::LocalWriteFailed& in) { return onLocalWriteFailed(in.marker); },
            [this](const Input::MarkUnsupported&) { return onMark(ClipboardSyncState::unsupported()); },
            [this](const Input::MarkClosed&) { return onMark(ClipboardSyncState::closed()); },
            [this](const Input::Reset&) { return onReset(); },
        },
        input.value);
}

Commands ClipboardSyncMachine::onEvent(const ClipboardConduitEvent& event, Marker m) {
    using E = ClipboardConduitEvent;
    return std::visit(
        Overloaded{
            [&](const E::Status& status) { return onStatus(status.state, m); },
            [&](const E::Changed& changed) -> Commands {
                // Without a baseline, or while paused, a remote change is dropped rather than
                // queued.
                if (!baselined_ || isState(State::paused)) {
                    return {};
                }
                raisePending(changed.seq);
                return startReadIfIdle();
            },
            [&](const E::Text& text) { return onText(text.id, text.text, m); },
            [&](const E::Written& written) -> Commands {
                if (!write_ || write_->id != written.id) {
                    return {};
                }
                // Takes the marker that was sent, not the current one: if 5 was sent and the
                // pasteboard is now at 6, then 6 still counts as new.
                baseline_ = write_->marker;  // no retry clearing here
                write_.reset();
                return startReadIfIdle();
            },
            [&](const E::Failed& failed) -> Commands {
                if (read_ && read_->id == failed.id) {
                    read_.reset();  // the seq is dropped
                    return startReadIfIdle();
                }
                if (write_ && write_->id == failed.id) {
                    // The baseline stays, so the same marker's text is not pushed again.
                    write_.reset();
                    return startReadIfIdle();
                }
                return {};
            },
            [](const E::Unrecognized&) -> Commands { return {}; },
        },
        event.value);
}

Commands ClipboardSyncMachine::onStatus(const ClipboardSyncState& s, Marker m) {
    // Tests the state being left, so this must precede the assignment below. On a change from
    // paused to active, the current marker is already accounted for when local changes are
    // considered.
    if (isState(State::paused)) {
        setBaseline(m);
    }
    state_ = s;
    if (baselined_) {
        if (s.is(State::active)) {
            // A local change goes first; the pending remote read starts only if there is none.
            auto commands = considerLocalChange(m);
            return commands.empty() ? startReadIfIdle() : commands;
        }
        if (s.is(State::paused)) {
            // Pausing forgets the pending change and disowns the read in flight, so its late
            // answer no longer matches. A write in flight is kept and can still be confirmed.
            pendingHost_.reset();
            ++generation_;
            read_.reset();
            clearUnreadable();
            baseline_ = m;
        }
        return {};
    }
    if (s.is(State::active) || s.is(State::paused)) {
        // The first usable status only takes the baseline: it neither pulls nor pushes.
        baselined_ = true;
        pendingHost_.reset();
        setBaseline(m);
    }
    return {};
}

// Decides whether an answered read may reach the local pasteboard. An answer that no longer
// matches the focus, state or counters is discarded without queuing its sequence again.
Commands ClipboardSyncMachine::onText(std::uint64_t id, const std::string& text, Marker m) {
    if (!read_ || read_->id != id) {
        return {};
    }
    const InFlightRead answered = *read_;
    read_.reset();
    if (answered.generation != generation_ || !focused_ || !isState(State::active)) {
        return startReadIfIdle();
    }
    if (answered.localWins != localWins_) {
        return startReadIfIdle();  // a local change won meanwhile
    }
    // A local retry is still owed, so the text is dropped and its sequence queued, to be read
    // again later.
    if (unreadable_ && !unreadable_->retried) {
        raisePending(answered.seq);
        return {};
    }
    // The pasteboard changed without the machine having seen it. The sequence is queued first so
    // that park can set it aside with the local read.
    if (baselined_ && isNew(m) && !(unreadable_ && unreadable_->marker == m)) {
        raisePending(answered.seq);
        return considerLocalChange(m);
    }
    // Empty remote text is not applied, so it cannot wipe the local pasteboard.
    if (!text.empty()) {
        applying_ = answered.seq;
        return {Command::WriteLocal{text}};
    }
    return startReadIfIdle();
}

// Drops everything in flight, since answers from the earlier claim no longer count, but keeps the
// work: an unanswered read is queued again.
Commands ClipboardSyncMachine::onConnecting() {
    if (read_) {
        raisePending(read_->seq);
    }
    if (write_) {
        // The unconfirmed write no longer accounts for its marker, so that text can be sent again
        // once the conduit is active.
        attempted_.reset();
    }
    read_.reset();
    write_.reset();
    abandonLocalRead();
    applying_.reset();
    if (!isState(State::unsupported) && !isState(State::closed)) {
        state_ = ClipboardSyncState::connecting();
    }
    return {};
}

Commands ClipboardSyncMachine::onFocusGained(Marker m) {
    if (focused_) {
        return {};
    }
    focused_ = true;
    if (isState(State::paused)) {
        setBaseline(m);
        return {};
    }
    if (isState(State::disabled)) {
        // Focusing is what asks a disabled conduit to start again; reads wait for a later active
        // status.
        return {Command::Send{ClipboardConduitRequest::Rearm{}}};
    }
    if (!isState(State::active) || !baselined_) {
        return {};
    }
    // Like considering a local change, but a remote write in progress does not hold it back.
    if (!write_ && !localPurpose_) {
        const bool fresh = isNew(m) && !(unreadable_ && unreadable_->marker == m);
        const bool retry = unreadableIs(m, false);
        if (fresh || retry) {
            if (retry) {
                unreadable_->retried = true;
            }
            return park();
        }
    }
    return startReadIfIdle();
}

Commands ClipboardSyncMachine::onFocusLost(Marker m) {
    if (!focused_) {
        return {};
    }
    focused_ = false;
    ++generation_;
    if (read_) {
        // The sequence is queued again, so the read is repeated after focus returns.
        raisePending(read_->seq);
        read_.reset();
    }
    abandonLocalRead();
    // Accounts for the pasteboard as it is on leaving: with marker 5 now and 8 on return, 8 is new
    // and gets read. With a write in flight the baseline is left for its answer to set.
    if (!write_ && baselined_) {
        setBaseline(m);
    }
    return {};
}

Commands ClipboardSyncMachine::onLocalContent(Marker m, const LocalContent& content) {
    if (!localPurpose_) {
        return {};  // a stray answer
    }
    // Taken out before the reset, which would lose the sequence.
    const auto parked = localPurpose_->parkedHost;
    localPurpose_.reset();
    if (!focused_ || !isState(State::active)) {
        raisePending(parked);
        return {};
    }
    if (std::holds_alternative<LocalContent::Unreadable>(content.value)) {
        return retryUnreadable(m, parked);
    }
    clearUnreadable();
    if (std::holds_alternative<LocalContent::Nothing>(content.value)) {
        baseline_ = m;
        raisePending(parked);
        return startReadIfIdle();
    }
    // A local change: it supersedes the remote one that was parked.
    ++localWins_;
    // A local change starts afresh: a remote sequence that failed to apply earlier may be retried
    // again.
    retriedApply_.reset();
    // Text that is not UTF-8 cannot be sent unaltered: like any unsendable change, it is
    // accounted (the baseline moves) but never pushed.
    if (const auto* text = std::get_if<LocalContent::Text>(&content.value);
        text != nullptr && !text->text.empty() &&
        text->text.size() <= static_cast<std::size_t>(ClipboardConduitWire::maxText) &&
        utf8::isValid(text->text)) {
        const auto id = takeID();
        write_ = InFlightWrite{id, m};
        // Keeps the marker from being new while the baseline waits for the peer's confirmation,
        // and after a refusal too.
        attempted_ = m;
        return {Command::Send{ClipboardConduitRequest::Write{id, text->text}}};
    }
    // Reached for empty, oversized, invalid or unsendable content. The parked sequence stays
    // dropped, so only a remote change that arrived during the local read can start a read here.
    baseline_ = m;
    return startReadIfIdle();
}

Commands ClipboardSyncMachine::onLocalWritten(std::optional<Marker> m) {
    if (!applying_) {
        return {};
    }
    applying_.reset();
    retriedApply_.reset();
    if (m) {
        // Recording the marker of our own write in both fields is what keeps the applied text from
        // being pushed back to the peer.
        ownMarker_ = *m;
        baseline_ = *m;
    }
    return startReadIfIdle();
}

// Allows one repeat per remote sequence: if 9 fails, it is queued again; if 9 fails once more, it
// is given up. A newer sequence gets its own repeat.
Commands ClipboardSyncMachine::onLocalWriteFailed(Marker m) {
    if (!applying_) {
        return {};
    }
    const auto s = *applying_;
    applying_.reset();
    baseline_ = m;
    if (retriedApply_ == s) {
        retriedApply_.reset();  // given up
    } else {
        retriedApply_ = s;
        raisePending(s);  // one more attempt, issued by a later trigger
    }
    return {};
}

// Clears all work in flight, so late answers are ignored; a parked remote sequence returns to
// pendingHost_.
Commands ClipboardSyncMachine::onMark(ClipboardSyncState terminal) {
    read_.reset();
    write_.reset();
    abandonLocalRead();
    applying_.reset();
    state_ = std::move(terminal);
    return {};
}

Commands ClipboardSyncMachine::onReset() {
    ClipboardSyncMachine fresh(focused_);
    // Request ids continue across a reset, so a late answer to an old request cannot match a new
    // one.
    fresh.nextID_ = nextID_;
    fresh.generation_ = generation_ + 1;
    *this = std::move(fresh);
    return {};
}

ClipboardSyncIndicator ClipboardSyncMachine::indicator() const {
    if (!state_) {
        return ClipboardSyncIndicator::normal;
    }
    switch (state_->value()) {
        case State::paused: return ClipboardSyncIndicator::paused;
        case State::disabled: return ClipboardSyncIndicator::disabled;
        case State::unsupported:
        case State::legacy:
        case State::closed: return ClipboardSyncIndicator::unavailable;
        case State::connecting:
        case State::active:
        case State::other: return ClipboardSyncIndicator::normal;
    }
    // Covers values outside the enumerators, as the switch has no default.
    return ClipboardSyncIndicator::normal;
}

}  // namespace zendrova
