#include "zendrova/clipboard/ClipboardConduitWire.hpp"
#include "zendrova/clipboard/ClipboardSyncMachine.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zendrova {
namespace {

using M = ClipboardSyncMachine;
using In = M::Input;
using Cmd = M::Command;
using Cmds = M::Commands;
using Event = ClipboardConduitEvent;
using Content = M::LocalContent;
using State = ClipboardSyncState;

// ---- Inputs and commands, spelled briefly for the tables ----

In status(State s, M::Marker m) { return In::Event{Event::Status{std::move(s), std::nullopt}, m}; }
In active(M::Marker m) { return status(State::active(), m); }
In paused(M::Marker m) { return status(State::paused(), m); }
In changed(std::uint64_t seq, M::Marker m = 5) { return In::Event{Event::Changed{seq}, m}; }
In text(std::uint64_t id, std::string t, M::Marker m = 5) { return In::Event{Event::Text{id, std::move(t), 99}, m}; }
In written(std::uint64_t id, M::Marker m = 5) { return In::Event{Event::Written{id}, m}; }
In failed(std::uint64_t id, M::Marker m = 5) { return In::Event{Event::Failed{id, ClipboardOpError(4)}, m}; }
In local(M::Marker m) { return In::LocalChanged{m}; }
In content(M::Marker m, Content c) { return In::LocalContentRead{m, std::move(c)}; }
In textRead(M::Marker m, std::string t) { return content(m, Content::Text{std::move(t)}); }
In unreadable(M::Marker m) { return content(m, Content::Unreadable{}); }
In nothing(M::Marker m) { return content(m, Content::Nothing{}); }
In localWritten(std::optional<M::Marker> m) { return In::LocalWritten{m}; }
In writeFailed(M::Marker m) { return In::LocalWriteFailed{m}; }
In focusGained(M::Marker m) { return In::FocusGained{m}; }
In focusLost(M::Marker m) { return In::FocusLost{m}; }

const Cmds none{};
Cmds sendRead(std::uint64_t id) { return {Cmd::Send{ClipboardConduitRequest::Read{id}}}; }
Cmds sendWrite(std::uint64_t id, std::string t) { return {Cmd::Send{ClipboardConduitRequest::Write{id, std::move(t)}}}; }
Cmds writeLocal(std::string t) { return {Cmd::WriteLocal{std::move(t)}}; }
const Cmds readLocal{Cmd::ReadLocal{}};
const Cmds rearm{Cmd::Send{ClipboardConduitRequest::Rearm{}}};

// One step of a scenario: the input, the commands it must yield, and what must hold afterwards.
struct Step {
    In input;
    Cmds expected;
    std::function<void(const M&)> check = {};
};

std::function<void(const M&)> baselineIs(M::Marker m) {
    return [m](const M& machine) { EXPECT_EQ(machine.baseline(), m); };
}
std::function<void(const M&)> pendingIs(std::optional<std::uint64_t> seq) {
    return [seq](const M& machine) { EXPECT_EQ(machine.pendingHost(), seq); };
}
std::function<void(const M&)> generationIs(std::uint64_t g) {
    return [g](const M& machine) { EXPECT_EQ(machine.generation(), g); };
}

void run(M& machine, const std::vector<Step>& steps) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_EQ(machine.handle(steps[i].input), steps[i].expected);
        if (steps[i].check) {
            steps[i].check(machine);
        }
    }
}

// Focused, active and baselined at marker 5: the usual starting point.
M activeAt5() {
    M machine(true);
    EXPECT_EQ(machine.handle(active(5)), none);
    return machine;
}

TEST(ClipboardSyncMachine, FirstActiveStatusOnlyTakesTheBaseline) {
    M machine(true);
    run(machine, {
        {changed(3), none, pendingIs(std::nullopt)},  // before any status nothing is tracked
        {active(5), none, baselineIs(5)},
        {local(5), none},
        {local(6), readLocal},
    });
}

TEST(ClipboardSyncMachine, PushesLocalTextAndAccountsForIt) {
    M machine = activeAt5();
    run(machine, {
        {local(6), readLocal},
        {textRead(6, "x"), sendWrite(1, "x")},
        {local(6), none},  // attempted: not pushed twice
        {written(1), none, baselineIs(6)},
        {local(6), none},
        {local(7), readLocal},
        {textRead(7, "z"), sendWrite(2, "z")},
        {failed(2), none, baselineIs(6)},  // the baseline stays where it was
        {local(7), none},  // still accounted through attempted: not pushed again
    });
}

TEST(ClipboardSyncMachine, AppliesRemoteTextWithoutEchoingIt) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1), pendingIs(std::nullopt)},
        {text(1, "y"), writeLocal("y")},
        {changed(10), none, pendingIs(10)},  // no read while the local write is out
        {localWritten(7), sendRead(2), baselineIs(7)},
        {local(7), none},  // our own write: not pushed back
        {text(2, "", 7), none},  // empty remote text is not applied
        {local(7), none},
    });
    EXPECT_EQ(machine.ownMarker(), 7);
}

TEST(ClipboardSyncMachine, OneReadInFlightAtATime) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {changed(11), none, pendingIs(11)},
        {changed(10), none, pendingIs(11)},  // the highest sequence wins
        {text(7, "stray"), none},            // an answer to no read
        {failed(1), sendRead(2), pendingIs(std::nullopt)},
        {text(2, "b"), writeLocal("b")},
        {localWritten(std::nullopt), none, baselineIs(5)},  // no marker: the baseline stays
    });
}

TEST(ClipboardSyncMachine, FailedLocalWriteIsRetriedOnce) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {text(1, "y"), writeLocal("y")},
        {writeFailed(6), none, pendingIs(9)},  // re-queued; no read is started here
        {written(42), none},                  // a trigger that matches nothing starts nothing
        {changed(9), sendRead(2)},            // the next trigger issues it
        {text(2, "y", 6), writeLocal("y")},
        {writeFailed(6), none, pendingIs(std::nullopt)},  // given up
        {changed(12), sendRead(3)},
        {text(3, "w", 6), writeLocal("w")},
        {writeFailed(6), none, pendingIs(12)},  // a new sequence gets its own retry
    });
    EXPECT_EQ(machine.baseline(), 6);
}

TEST(ClipboardSyncMachine, UnreadableLocalContentIsRetriedOnce) {
    M machine = activeAt5();
    run(machine, {
        {local(6), readLocal},
        {unreadable(6), none},       // a retry is armed
        {changed(9), none, pendingIs(9)},  // remote reads wait for the retry
        {local(6), readLocal, pendingIs(std::nullopt)},
        {unreadable(6), sendRead(1)},  // not armed again; the parked change is read
        {local(6), none},
        {text(1, "r", 6), writeLocal("r")},
        {localWritten(8), none},
        {local(9), readLocal},  // another marker is a new change
        {textRead(9, "t"), sendWrite(2, "t")},
    });
}

TEST(ClipboardSyncMachine, UnreadableRetryIsGrantedOncePerRun) {
    M machine = activeAt5();
    run(machine, {
        {local(6), readLocal},
        {unreadable(6), none},
        {local(7), readLocal},  // a new marker while a retry for 6 is armed
        {unreadable(7), none},  // already held once in this run: no second hold
        {changed(9), sendRead(1)},
        {local(7), none},
    });
}

TEST(ClipboardSyncMachine, UnreadableRetryHoldsRemoteText) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {local(6), readLocal},  // a read may be in flight while the local read runs
        {unreadable(6), none},
        {text(1, "r", 6), none, pendingIs(9)},  // held until the local retry
        {local(6), readLocal, pendingIs(std::nullopt)},
        {nothing(6), sendRead(2), baselineIs(6)},
        {text(2, "r", 6), writeLocal("r")},
    });
}

TEST(ClipboardSyncMachine, LocalChangeBeatsRemoteChange) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {local(6), readLocal},
        {textRead(6, "local"), sendWrite(2, "local")},
        {text(1, "remote"), none},  // read before the local change: dropped
        {written(2), none, baselineIs(6)},
    });
    // A remote change parked during a local read is dropped when the local read finds a change.
    M parked(false);
    run(parked, {
        {active(5), none},
        {changed(9), none, pendingIs(9)},  // unfocused: nothing is read
        {focusGained(6), readLocal, pendingIs(std::nullopt)},
        {textRead(6, "mine"), sendWrite(1, "mine"), pendingIs(std::nullopt)},
    });
}

TEST(ClipboardSyncMachine, RemoteTextArrivingAfterAnUnseenLocalChange) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        // The pasteboard moved to 8 before the owner reported it: look at the local change first.
        {text(1, "r", 8), readLocal, pendingIs(std::nullopt)},
        {nothing(8), sendRead(2), baselineIs(8)},  // nothing local: the parked remote change is read again
        {text(2, "r", 8), writeLocal("r")},
    });
}

TEST(ClipboardSyncMachine, LocalTextLimits) {
    const std::string largest(ClipboardConduitWire::maxText, 'a');
    const std::string tooLarge(ClipboardConduitWire::maxText + 1, 'a');
    const std::string multibyte = std::string(ClipboardConduitWire::maxText - 1, 'a') + "\u00e9";  // 1 MiB + 1 byte
    struct Case {
        Content content;
        Cmds expected;
    };
    const Case cases[] = {
        {Content::Text{largest}, sendWrite(1, largest)},
        {Content::Text{tooLarge}, none},
        {Content::Text{multibyte}, none},
        {Content::Text{""}, none},
        {Content::Unsendable{}, none},
        // Not UTF-8: it could only go out altered, so it is accounted like an unsendable change.
        {Content::Text{"caf\xC3"}, none},
        {Content::Text{"\xED\xA0\x80"}, none},
    };
    for (const auto& c : cases) {
        M machine = activeAt5();
        EXPECT_EQ(machine.handle(local(6)), readLocal);
        EXPECT_EQ(machine.handle(content(6, c.content)), c.expected);
        if (c.expected.empty()) {
            EXPECT_EQ(machine.baseline(), 6);
            EXPECT_EQ(machine.handle(local(6)), none);
        }
    }
}

TEST(ClipboardSyncMachine, FocusChanges) {
    M machine = activeAt5();
    run(machine, {
        {focusGained(5), none},  // already focused
        {changed(9), sendRead(1)},
        {focusLost(6), none, [](const M& m) {
             EXPECT_FALSE(m.focused());
             EXPECT_EQ(m.generation(), 1u);
             EXPECT_EQ(m.pendingHost(), 9u);  // the read in flight goes back to pending
             EXPECT_EQ(m.baseline(), 6);      // changes made while unfocused are not pushed
         }},
        {focusLost(6), none, generationIs(1)},
        {text(1, "late"), none},  // disowned
        {local(7), none},         // nothing happens while unfocused
        {changed(10), none, pendingIs(10)},
        {focusGained(6), sendRead(2), pendingIs(std::nullopt)},
        {text(2, "now", 6), writeLocal("now")},
        {focusLost(6), none},
        // The write to the local pasteboard still gets its answer while unfocused.
        {localWritten(8), none, baselineIs(8)},
        {focusGained(9), readLocal},  // a change made while away is pushed on return
    });
}

TEST(ClipboardSyncMachine, FocusLostDuringLocalRead) {
    M machine(false);
    run(machine, {
        {active(5), none},
        {changed(9), none},
        {focusGained(6), readLocal},
        {focusLost(6), none, pendingIs(9)},  // the parked change is pending again
        {textRead(6, "stray"), none},        // the read was abandoned
        {focusGained(6), sendRead(1)},
    });
}

TEST(ClipboardSyncMachine, FocusGainedByState) {
    struct Case {
        const char* name;
        std::vector<In> before;
        Cmds expected;
    };
    const Case cases[] = {
        {"disabled", {status(State::disabled(), 5)}, rearm},
        {"paused", {paused(5)}, none},
        {"never baselined", {status(State::connecting(), 5)}, none},
        {"no state", {}, none},
        {"other state", {status(State("warming"), 5)}, none},
        {"active, new marker", {active(5)}, readLocal},
        {"active, accounted marker", {active(6)}, none},
        {"active, pending remote change", {active(6), changed(3)}, sendRead(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        M machine(false);
        for (const auto& input : c.before) {
            EXPECT_EQ(machine.handle(input), none);
        }
        EXPECT_EQ(machine.handle(focusGained(6)), c.expected);
        EXPECT_TRUE(machine.focused());
    }
}

TEST(ClipboardSyncMachine, PauseDisownsReadsAndTracksTheMarker) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {paused(6), none, [](const M& m) {
             EXPECT_EQ(m.generation(), 1u);
             EXPECT_EQ(m.pendingHost(), std::nullopt);
             EXPECT_EQ(m.baseline(), 6);
             EXPECT_EQ(m.indicator(), ClipboardSyncIndicator::paused);
         }},
        {text(1, "stale"), none},
        {changed(10), none, pendingIs(std::nullopt)},  // ignored while paused
        {local(7), none, baselineIs(7)},                // followed, never pushed
        {focusLost(8), none, generationIs(2)},
        {local(9), none, baselineIs(9)},                // followed even unfocused
        {focusGained(10), none, baselineIs(10)},
        {active(10), none},  // nothing changed since the pause
        {local(11), readLocal},
    });
}

TEST(ClipboardSyncMachine, ResumingWithAChangeMadeDuringThePauseIsNotPushed) {
    M machine = activeAt5();
    run(machine, {
        {paused(5), none},
        {active(6), none, baselineIs(6)},  // the baseline follows the marker at the change of state
    });
}

TEST(ClipboardSyncMachine, ActiveStatusResumesPendingWork) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {In::Connecting{5}, none, pendingIs(9)},
        {text(1, "gone"), none},
        {active(5), sendRead(2)},
        {local(6), readLocal},  // a read in flight does not hold back a local change
    });
}

TEST(ClipboardSyncMachine, ReconnectingForgetsAnUnansweredWrite) {
    M machine = activeAt5();
    run(machine, {
        {local(6), readLocal},
        {textRead(6, "x"), sendWrite(1, "x")},
        {In::Connecting{6}, none, [](const M& m) {
             ASSERT_TRUE(m.state());
             EXPECT_EQ(*m.state(), State::connecting());
         }},
        {written(1), none, baselineIs(5)},  // the old conduit's answer counts for nothing
        {active(6), readLocal},             // the marker is new again, so it is sent again
        {textRead(6, "x"), sendWrite(2, "x")},
    });
}

TEST(ClipboardSyncMachine, ReconnectingReturnsParkedWork) {
    M machine(false);
    run(machine, {
        {active(5), none},
        {changed(9), none},
        {focusGained(6), readLocal},
        {In::Connecting{6}, none, pendingIs(9)},
        {textRead(6, "stray"), none},
    });
    M applying = activeAt5();
    run(applying, {
        {changed(9), sendRead(1)},
        {text(1, "y"), writeLocal("y")},
        {In::Connecting{5}, none},
        {localWritten(7), none, baselineIs(5)},  // the write answer after reconnecting is ignored
    });
}

TEST(ClipboardSyncMachine, TerminalStates) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {In::MarkClosed{}, none, pendingIs(std::nullopt)},  // the read's seq is dropped
        {In::Connecting{5}, none},
        {text(1, "x"), none},
    });
    ASSERT_TRUE(machine.state());
    EXPECT_EQ(*machine.state(), State::closed());
    EXPECT_EQ(machine.indicator(), ClipboardSyncIndicator::unavailable);

    M unsupported(false);
    run(unsupported, {
        {active(5), none},
        {changed(9), none},
        {focusGained(6), readLocal},
        {In::MarkUnsupported{}, none, pendingIs(9)},  // a parked change is kept
        {In::Connecting{5}, none},
        {active(6), readLocal},  // a later status replaces the terminal state
    });
    EXPECT_EQ(*unsupported.state(), State::active());
}

TEST(ClipboardSyncMachine, ResetKeepsFocusAndIdsAndBumpsTheGeneration) {
    M machine = activeAt5();
    run(machine, {
        {changed(9), sendRead(1)},
        {focusLost(5), none},
        {focusGained(5), sendRead(2)},
        {In::Reset{}, none},
    });
    M expected(true);
    EXPECT_NE(machine, expected);
    EXPECT_EQ(machine.generation(), 2u);
    run(machine, {
        {text(2, "old"), none},
        {local(8), none},          // not baselined any more
        {active(8), none, baselineIs(8)},
        {changed(3), sendRead(3)},  // ids continue
    });
}

TEST(ClipboardSyncMachine, StrayAnswersAreIgnored) {
    M machine = activeAt5();
    const M before = machine;
    for (const In& input : {textRead(6, "x"), localWritten(6), writeFailed(6), text(1, "x"), written(1), failed(1),
                            In{In::Event{Event::Unrecognized{}, 6}}}) {
        EXPECT_EQ(machine.handle(input), none);
    }
    EXPECT_EQ(machine, before);
}

TEST(ClipboardSyncMachine, Indicator) {
    const std::pair<std::optional<State>, ClipboardSyncIndicator> cases[] = {
        {std::nullopt, ClipboardSyncIndicator::normal},
        {State::connecting(), ClipboardSyncIndicator::normal},
        {State::active(), ClipboardSyncIndicator::normal},
        {State("newer"), ClipboardSyncIndicator::normal},
        {State::paused(), ClipboardSyncIndicator::paused},
        {State::disabled(), ClipboardSyncIndicator::disabled},
        {State::unsupported(), ClipboardSyncIndicator::unavailable},
        {State::legacy(), ClipboardSyncIndicator::unavailable},
        {State::closed(), ClipboardSyncIndicator::unavailable},
    };
    for (const auto& [state, indicator] : cases) {
        M machine(true);
        if (state) {
            machine.handle(status(*state, 1));
        }
        EXPECT_EQ(machine.indicator(), indicator) << (state ? state->wire() : "absent");
    }
}

}  // namespace
}  // namespace zendrova
