/*
 * Checks the classes that turn local keyboard, pointer, scroll and pinch input into what a remote
 * desktop session is sent. The key mapper, capture toggle, relative pointer, scroll mapper and
 * pinch router keep state between calls, so their tests feed event sequences in order and compare
 * the output step by step. Routing, the capture chord, scroll direction and the pinch predicates
 * are plain functions checked by value. A recurring concern is that whatever was started remotely
 * is also ended there: held keys go up, scroll runs close and pinches are ended or cancelled.
 */
#include "zendrova/desktop/DesktopCaptureChord.hpp"
#include "zendrova/desktop/DesktopCaptureToggle.hpp"
#include "zendrova/desktop/DesktopKeyMapper.hpp"
#include "zendrova/desktop/DesktopKeyRouting.hpp"
#include "zendrova/desktop/DesktopRelativePointer.hpp"
#include "zendrova/desktop/DesktopScrollDirection.hpp"
#include "zendrova/desktop/DesktopScrollMapper.hpp"
#include "zendrova/desktop/DesktopSystemPinchRouter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zendrova {

// These operators let GoogleTest print readable values on a mismatch. They stand outside the
// unnamed namespace because argument-dependent lookup searches the namespace of the type,
// `zendrova`, and would not find them inside.
std::ostream& operator<<(std::ostream& out, const DesktopKeyEvent& e) {
    return out << "(" << e.keycode << (e.down ? " down" : " up") << " m=" << e.modifiers << (e.isRepeat ? " repeat" : "")
               << ")";
}

std::ostream& operator<<(std::ostream& out, const DesktopScrollStep& s) {
    // The cast to int makes the phase print as a number even if its raw type is a narrow character
    // type.
    return out << "(" << int(DesktopClientRecord::rawValue(s.phase)) << ": " << s.dx << ", " << s.dy << ")";
}

std::ostream& operator<<(std::ostream& out, const DesktopSystemPinchRouter::Decision& d) {
    return out << "{forward " << d.forward << " suppress " << d.suppress << " cancelRemote " << d.cancelRemote
               << " neutralize " << d.neutralizeTerminal << "}";
}

namespace {

using Flag = DesktopKeyMapper::Flag;
using Key = DesktopKeyMapper::KeyCode;
using Events = std::vector<DesktopKeyEvent>;

// Key code 0 is an ordinary key, so code that took zero for "no key" would fail the tests using
// it.
constexpr std::uint16_t keyA = 0;
constexpr std::uint16_t keyC = 8;
constexpr std::uint16_t leftArrow = 123;

// The fields are key code, down, modifiers in wire bits, and repeat. Both helpers build non-repeat
// events; a repeat is spelled out where it is needed.
DesktopKeyEvent down(std::uint16_t code, std::uint16_t modifiers) { return {code, true, modifiers, false}; }
DesktopKeyEvent up(std::uint16_t code, std::uint16_t modifiers) { return {code, false, modifiers, false}; }

// ---- Key mapper ------------------------------------------------------------------------------

TEST(DesktopKeyMapper, TranslatesEveryPlatformFlagToItsWireBit) {
    // Each modifier has its own wire bit, so all six together give 1 + 2 + 4 + 8 + 16 + 32 = 63.
    // Bits outside those six must be dropped.
    const std::vector<std::pair<DesktopKeyMapper::Flags, std::uint16_t>> table{
        {Flag::shift, 1},     {Flag::control, 2},   {Flag::option, 4},         {Flag::command, 8},
        {Flag::capsLock, 16}, {Flag::function, 32}, {0x1 | 0x100 | 0x200, 0},  // device bits carry nothing
        {Flag::shift | Flag::control | Flag::option | Flag::command | Flag::capsLock | Flag::function, 63},
    };
    for (const auto& [flags, wire] : table) {
        EXPECT_EQ(DesktopKeyMapper::wireModifiers(flags), wire) << std::hex << flags;
    }
}

TEST(DesktopKeyMapper, KeepsCommandShortcutsLocalUnlessCommandIsForwarded) {
    DesktopKeyMapper local(false);
    // The withheld key is not recorded as held either, so its key-up in the next line finds
    // nothing to release and sends nothing.
    EXPECT_EQ(local.keyDown(keyC, Flag::command, false), std::nullopt);
    EXPECT_EQ(local.keyUp(keyC, 0), std::nullopt);
    EXPECT_TRUE(local.flagsChanged(Key::leftCommand, Flag::command).empty());  // a command key is never sent
    EXPECT_FALSE(local.hasHeldKeys());

    DesktopKeyMapper forwarding(true);
    EXPECT_EQ(forwarding.flagsChanged(Key::leftCommand, Flag::command), Events{down(Key::leftCommand, 8)});
    // Modifiers travel in wire bits, so the platform Command flag arrives here as 8.
    EXPECT_EQ(forwarding.keyDown(keyC, Flag::command, false), down(keyC, 8));
    EXPECT_EQ(forwarding.keyDown(keyC, Flag::command, true), (DesktopKeyEvent{keyC, true, 8, true}));
    // The repeated key-down leaves one entry for the key, so a single key-up is enough to clear
    // it.
    EXPECT_EQ(forwarding.heldKeycodes(), (std::set<std::uint16_t>{Key::leftCommand, keyC}));

    // Takes effect on the next key-down, even though the mapper still has Command and C recorded
    // as held.
    forwarding.setForwardsCommand(false);
    EXPECT_EQ(forwarding.keyDown(keyA, Flag::command, false), std::nullopt);
}

TEST(DesktopKeyMapper, ReleasesKeysWhoseKeyUpWasSwallowedWhileCommandWasDown) {
    // Forwarded command: A goes down under command, its key-up never arrives.
    DesktopKeyMapper forwarding(true);
    (void)forwarding.flagsChanged(Key::leftCommand, Flag::command);
    ASSERT_TRUE(forwarding.keyDown(keyA, Flag::command, false));
    // Releasing Command also lifts the ordinary keys still held. A goes up first and still carries
    // the Command bit 8; the Command key follows with 0, as the remote side would see from real
    // key-ups.
    EXPECT_EQ(forwarding.flagsChanged(Key::leftCommand, 0), (Events{up(keyA, 8), up(Key::leftCommand, 0)}));
    EXPECT_FALSE(forwarding.hasHeldKeys());

    // Local command: A was down before command; both keys go up when command is released.
    DesktopKeyMapper local(false);
    // C goes down without modifiers and A with Shift, before Command is involved, so both are
    // forwarded and held even though this mapper keeps Command local.
    ASSERT_TRUE(local.keyDown(keyC, 0, false));
    ASSERT_TRUE(local.keyDown(keyA, Flag::shift, false));
    (void)local.flagsChanged(Key::leftShift, Flag::shift);
    EXPECT_TRUE(local.flagsChanged(Key::rightCommand, Flag::shift | Flag::command).empty());
    // The Command key itself is not sent, but its release still lifts the ordinary keys. They come
    // in key code order, A (0) before C (8), not in the order pressed, and both carry the Shift
    // bit 1 that is still set.
    EXPECT_EQ(local.flagsChanged(Key::rightCommand, Flag::shift), (Events{up(keyA, 1), up(keyC, 1)}));
    // Left Shift stays held: releasing Command clears ordinary keys, not other modifiers.
    EXPECT_EQ(local.heldKeycodes(), std::set<std::uint16_t>{Key::leftShift});
}

// Modifier and lock keys produce nothing through `keyDown`; modifiers are reported through
// `flagsChanged`. Caps Lock sends no event of its own there either, but its bit 16 still travels
// with ordinary keys.
TEST(DesktopKeyMapper, ModifierKeysAndLockKeys) {
    DesktopKeyMapper mapper(true);
    EXPECT_EQ(mapper.keyDown(Key::capsLock, Flag::capsLock, false), std::nullopt);
    EXPECT_EQ(mapper.keyDown(Key::function, Flag::function, false), std::nullopt);
    EXPECT_EQ(mapper.keyDown(Key::leftShift, Flag::shift, false), std::nullopt);
    EXPECT_EQ(mapper.keyDown(keyA, Flag::capsLock, false), down(keyA, 16));
    EXPECT_TRUE(mapper.flagsChanged(Key::capsLock, Flag::capsLock).empty());

    // The platform flags arrow keys with function; only a held function key sends bit 32.
    EXPECT_EQ(mapper.keyDown(leftArrow, Flag::function, false), down(leftArrow, 0));
    // The function key sends no event, but the mapper remembers that it is held. That is what
    // makes the same arrow key carry 32 in the next line and 0 in the line before.
    EXPECT_TRUE(mapper.flagsChanged(Key::function, Flag::function).empty());
    EXPECT_EQ(mapper.keyDown(leftArrow, Flag::function, false), down(leftArrow, 32));
    EXPECT_EQ(mapper.keyUp(leftArrow, Flag::function), up(leftArrow, 32));
    EXPECT_TRUE(mapper.flagsChanged(Key::function, 0).empty());
    EXPECT_EQ(mapper.keyUp(leftArrow, 0), std::nullopt);  // already up

    EXPECT_EQ(mapper.flagsChanged(Key::leftShift, Flag::shift), Events{down(Key::leftShift, 1)});
    EXPECT_EQ(mapper.flagsChanged(Key::rightShift, Flag::shift), Events{down(Key::rightShift, 1)});
    // The Shift flag is still set because left Shift is down, so the flag alone cannot tell press
    // from release. The mapper goes by its own record: right Shift was held, so a second change
    // means up, still with bit 1.
    EXPECT_EQ(mapper.flagsChanged(Key::rightShift, Flag::shift), Events{up(Key::rightShift, 1)});
    EXPECT_EQ(mapper.flagsChanged(Key::leftShift, 0), Events{up(Key::leftShift, 0)});
    // A flags change for a modifier whose flag is not set (stale event) sends nothing.
    EXPECT_TRUE(mapper.flagsChanged(Key::leftOption, 0).empty());
}

TEST(DesktopKeyMapper, ReleaseAllLiftsOrdinaryKeysThenModifiersInKeyCodeOrder) {
    DesktopKeyMapper mapper(true);
    (void)mapper.flagsChanged(Key::leftShift, Flag::shift);
    // The modifiers are 9: Shift 1 plus Command 8.
    EXPECT_EQ(mapper.flagsChanged(Key::rightCommand, Flag::shift | Flag::command), Events{down(Key::rightCommand, 9)});
    ASSERT_TRUE(mapper.keyDown(keyC, Flag::shift | Flag::command, false));
    (void)mapper.flagsChanged(Key::function, Flag::shift | Flag::command | Flag::function);

    // Each release carries the modifiers that remain once it has happened: C goes up with 9, right
    // Command leaves Shift with 1, and left Shift leaves 0. Right Command comes before left Shift
    // although it was pressed later. Function was held too but sends no event.
    EXPECT_EQ(mapper.releaseAll(), (Events{up(keyC, 9), up(Key::rightCommand, 1), up(Key::leftShift, 0)}));
    EXPECT_FALSE(mapper.hasHeldKeys());
    EXPECT_TRUE(mapper.releaseAll().empty());
    // Function and command state were reset too.
    EXPECT_EQ(mapper.keyDown(leftArrow, Flag::function, false), down(leftArrow, 0));
    // Left Shift was lifted by `releaseAll`, so the late platform event for it must not send a
    // second key-up.
    EXPECT_TRUE(mapper.flagsChanged(Key::leftShift, 0).empty());
}

// ---- Routing and capture shortcuts ------------------------------------------------------------

TEST(DesktopKeyRouting, ChoosesBetweenKeyTextAndNothing) {
    using Routing = DesktopKeyRouting;
    struct Case {
        std::string text;
        std::optional<std::string> keyCharacters;
        bool hadMarkedText;
        Routing expected;
    };
    // A key is forwarded as a key when the inserted text equals the characters of that key and no
    // marked text was pending. Text that differs, comes from a composition or has no key
    // characters to compare with is sent as text. So é from a key that gives "e" goes as text,
    // while a plain "a" goes as a key. Empty text sends nothing.
    const std::vector<Case> cases{
        {"", "a", false, {Routing::Suppress{}}},
        {"a", "a", false, {Routing::ForwardKey{}}},
        {"a", "a", true, {Routing::InsertText{"a"}}},
        {"\xc3\xa9", "e", false, {Routing::InsertText{"\xc3\xa9"}}},
        {"a", std::nullopt, false, {Routing::InsertText{"a"}}},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(Routing::insertion(c.text, c.keyCharacters, c.hadMarkedText) == c.expected) << c.text;
    }
    // An unclaimed key is forwarded when both conditions are false; either one alone suppresses
    // it.
    EXPECT_TRUE(Routing::unclaimed(false, false) == Routing{Routing::ForwardKey{}});
    EXPECT_TRUE(Routing::unclaimed(true, false) == Routing{Routing::Suppress{}});
    EXPECT_TRUE(Routing::unclaimed(false, true) == Routing{Routing::Suppress{}});
}

TEST(DesktopCaptureChord, NeedsEscapeWithControlOptionAndCommand) {
    const auto all = Flag::control | Flag::option | Flag::command;
    // Key code 53 is Escape. Further modifiers such as Shift or Caps Lock do not spoil the chord,
    // but leaving out Option or Command does.
    EXPECT_TRUE(DesktopCaptureChord::matches(53, all));
    EXPECT_TRUE(DesktopCaptureChord::matches(53, all | Flag::shift | Flag::capsLock));
    EXPECT_FALSE(DesktopCaptureChord::matches(53, Flag::control | Flag::option));
    EXPECT_FALSE(DesktopCaptureChord::matches(53, Flag::control | Flag::command));
    EXPECT_FALSE(DesktopCaptureChord::matches(52, all));
}

// A tap fires once Control and Option are both up again, not when they go down. Another modifier
// or a key press in between spoils the tap until everything is released, so going back to Control
// and Option alone does not rescue it. Caps Lock is ignored: the tap fires even though its flag
// remains set at the end.
TEST(DesktopCaptureToggle, FiresOnACleanControlOptionTapOnly) {
    using Flags = DesktopKeyMapper::Flags;
    const Flags ctrl = Flag::control;
    const Flags ctrlOpt = Flag::control | Flag::option;
    struct Step {
        Flags flags;
        // Stands for an ordinary key pressed before this flags change; it makes the test call
        // `interrupted` first.
        bool interruptBefore = false;
    };
    struct Case {
        std::string name;
        std::vector<Step> steps;
        bool fires;
    };
    const std::vector<Case> cases{
        {"control then option, released", {{ctrl}, {ctrlOpt}, {0}}, true},
        {"both at once", {{ctrlOpt}, {0}}, true},
        {"released one at a time", {{ctrlOpt}, {Flag::option}, {0}}, true},
        {"caps lock on", {{ctrlOpt | Flag::capsLock}, {Flag::capsLock}}, true},
        {"control alone", {{ctrl}, {0}}, false},
        {"shift joined in", {{ctrlOpt}, {ctrlOpt | Flag::shift}, {ctrlOpt}, {0}}, false},
        {"command joined in", {{ctrlOpt | Flag::command}, {ctrlOpt}, {0}}, false},
        {"a key pressed meanwhile", {{ctrlOpt}, {0, true}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopCaptureToggle toggle;
        std::vector<bool> fired;
        for (const auto& step : c.steps) {
            if (step.interruptBefore) {
                toggle.interrupted();
            }
            fired.push_back(toggle.flagsChanged(step.flags));
        }
        // Only the last step may fire, so a toggle that reacted too early, for instance while
        // Option was still down, fails as well.
        std::vector<bool> expected(c.steps.size(), false);
        expected.back() = c.fires;
        EXPECT_EQ(fired, expected);
        // Every sequence ends released: the next clean tap fires again.
        EXPECT_FALSE(toggle.flagsChanged(ctrlOpt));
        EXPECT_TRUE(toggle.flagsChanged(0));
    }

    DesktopCaptureToggle idle;
    idle.interrupted();  // a key with nothing held spoils nothing
    EXPECT_FALSE(idle.flagsChanged(ctrlOpt));
    EXPECT_TRUE(idle.flagsChanged(0));
}

// ---- Relative pointer and scroll direction ----------------------------------------------------

TEST(DesktopRelativePointer, AccumulatesMotionInsideThePicture) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // A start value that is not finite becomes the middle, 0.5, while a finite one outside the
    // range is clamped to the nearest edge. So infinity gives 0.5 and not 1, but 2 gives 1 and -1
    // gives 0.
    EXPECT_EQ(DesktopRelativePointer({nan, -1}).position(), (DesktopPoint{0.5, 0}));
    EXPECT_EQ(DesktopRelativePointer({2, INFINITY}).position(), (DesktopPoint{1, 0.5}));

    DesktopRelativePointer pointer({0.5, 0.5});
    // Motion is divided by the picture size: 10 / 100 adds 0.1 to x and -5 / 50 takes 0.1 from y,
    // giving 0.6 and 0.4.
    const auto moved = pointer.move(10, -5, {100, 50});
    EXPECT_DOUBLE_EQ(moved.x, 0.6);
    EXPECT_DOUBLE_EQ(moved.y, 0.4);
    // A picture without width or a motion that is not a number drops the whole move. The y part
    // would have been usable in both calls, yet the position stays as it was.
    EXPECT_EQ(pointer.move(10, 10, {0, 50}), moved);
    EXPECT_EQ(pointer.move(nan, 10, {100, 50}), moved);
    // Excess motion stops at the edges and is not stored up, so `position` reports exactly 1 and 0
    // afterwards.
    EXPECT_EQ(pointer.move(1e9, -1e9, {100, 50}), (DesktopPoint{1, 0}));
    EXPECT_EQ(pointer.position(), (DesktopPoint{1, 0}));
}

// The sign is an exclusive or of the two flags: inverting twice restores the original direction.
TEST(DesktopScrollDirection, InvertsWhenExactlyOneInversionApplies) {
    EXPECT_EQ(DesktopScrollDirection::wireSign(false, false), 1.0F);
    EXPECT_EQ(DesktopScrollDirection::wireSign(true, false), -1.0F);
    EXPECT_EQ(DesktopScrollDirection::wireSign(false, true), -1.0F);
    EXPECT_EQ(DesktopScrollDirection::wireSign(true, true), 1.0F);
}

// ---- Scroll mapper ----------------------------------------------------------------------------

using SP = DesktopScrollMapper::Phase;
using RP = DesktopClientRecord::ScrollPhase;
using Run = DesktopScrollMapper::Run;
using Steps = std::vector<DesktopScrollStep>;

DesktopScrollStep began(float dx, float dy) { return {RP::began, dx, dy}; }
DesktopScrollStep changed(float dx, float dy) { return {RP::changed, dx, dy}; }
// Closing steps carry no delta. Motion that arrives with the end of a run is sent as a separate
// changed step before it.
const DesktopScrollStep ended{RP::ended, 0, 0};
const DesktopScrollStep cancelled{RP::cancelled, 0, 0};

// One platform event with what it must produce: the steps sent, which may be none or several, and
// the run state the mapper is left in.
struct ScrollEvent {
    DesktopScrollMapper::Phases phase;
    DesktopScrollMapper::Phases momentum;
    double dx;
    double dy;
    bool precise;
    Steps expected;
    Run runAfter;
};

// The mapper keeps its run state from one event to the next, so each row is judged in the light of
// those before it; the trace names the event at fault.
void play(const std::vector<ScrollEvent>& events, DesktopScrollMapper& mapper) {
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& e = events[i];
        SCOPED_TRACE("event " + std::to_string(i));
        EXPECT_EQ(mapper.scroll(e.phase, e.momentum, e.dx, e.dy, e.precise), e.expected);
        EXPECT_EQ(mapper.run(), e.runAfter);
    }
}

TEST(DesktopScrollMapper, TurnsPlatformScrollsIntoCleanSequences) {
    struct Case {
        std::string name;
        std::vector<ScrollEvent> events;
    };
    // Precise deltas are divided by 8 to become lines, so 16 gives 2 and 4 gives 0.5; others pass
    // unchanged. The end of a gesture sends no end step, because momentum may follow and continues
    // the same sequence with changed steps. A new gesture first closes the one still running. A
    // cancelled gesture discards its delta, whereas cancelled momentum still sends its last delta
    // and closes normally. Stationary events send nothing, even with a delta.
    const std::vector<Case> cases{
        {"wheel without phases", {{0, 0, 0, 3, false, {began(0, 3), ended}, Run::idle}}},
        {"precise pixels become lines", {{SP::began, 0, 0, 16, true, {began(0, 2)}, Run::tracking}}},
        {"trackpad with momentum",
         {{SP::mayBegin, 0, 0, 0, true, {}, Run::idle},
          {SP::began, 0, 8, 0, true, {began(1, 0)}, Run::tracking},
          {SP::changed, 0, 16, -8, true, {changed(2, -1)}, Run::tracking},
          {SP::ended, 0, 0, 0, true, {}, Run::awaitingMomentum},
          {0, SP::began, 8, 0, true, {changed(1, 0)}, Run::momentum},
          {0, SP::changed, 4, 0, true, {changed(0.5F, 0)}, Run::momentum},
          {0, SP::stationary, 4, 0, true, {}, Run::momentum},
          {0, SP::ended, 0, 0, true, {ended}, Run::idle},
          {0, SP::ended, 0, 0, true, {}, Run::idle}}},
        {"momentum ending with a last delta",
         {{SP::began, 0, 0, 1, false, {began(0, 1)}, Run::tracking},
          {0, SP::cancelled, 0, 2, false, {changed(0, 2), ended}, Run::idle}}},
        {"end carrying a delta",
         {{SP::changed, 0, 0, 1, false, {began(0, 1)}, Run::tracking},
          {SP::ended, 0, 0, 4, false, {changed(0, 4)}, Run::awaitingMomentum}}},
        {"new gesture while one is running",
         {{SP::began, 0, 0, 1, false, {began(0, 1)}, Run::tracking},
          {SP::began, 0, 0, 2, false, {ended, began(0, 2)}, Run::tracking},
          {0, 0, 0, 3, false, {ended, began(0, 3), ended}, Run::idle}}},
        {"cancelled gesture",
         {{SP::began, 0, 1, 0, false, {began(1, 0)}, Run::tracking},
          {SP::stationary, 0, 1, 0, false, {}, Run::tracking},
          {SP::cancelled, 0, 5, 5, false, {cancelled}, Run::idle},
          {SP::cancelled, 0, 5, 5, false, {}, Run::idle},
          {SP::ended, 0, 5, 5, false, {}, Run::idle}}},
        {"began wins over changed, stationary over began",
         {{SP::began | SP::changed, 0, 1, 0, false, {began(1, 0)}, Run::tracking},
          {SP::began | SP::stationary, 0, 1, 0, false, {}, Run::tracking}}},
        {"momentum starting from idle", {{0, SP::began, 0, 1, false, {began(0, 1)}, Run::momentum}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh mapper for each case, since several cases finish with a run still open.
        DesktopScrollMapper mapper;
        play(c.events, mapper);
    }
}

// `settle` ends a run whose fingers have lifted but whose momentum has not come; while the gesture
// is still tracking it does nothing. `cancel` closes a run in momentum with a cancelled step
// instead. On an idle mapper both return nothing.
TEST(DesktopScrollMapper, SettleAndCancelCloseARun) {
    DesktopScrollMapper mapper;
    EXPECT_TRUE(mapper.settle().empty());
    EXPECT_TRUE(mapper.cancel().empty());

    (void)mapper.scroll(SP::began, 0, 0, 1, false);
    EXPECT_TRUE(mapper.settle().empty());  // still tracking
    (void)mapper.scroll(SP::ended, 0, 0, 0, false);
    EXPECT_TRUE(mapper.isAwaitingMomentum());
    EXPECT_EQ(mapper.settle(), Steps{ended});
    EXPECT_FALSE(mapper.isActive());

    (void)mapper.scroll(0, SP::began, 0, 1, false);
    EXPECT_EQ(mapper.cancel(), Steps{cancelled});
    EXPECT_FALSE(mapper.isActive());
}

// ---- System pinch -----------------------------------------------------------------------------

using Pinch = DesktopSystemPinchRouter;
using Decision = Pinch::Decision;

// Each refused call differs from an accepted one in a single argument, so every mismatch has to be
// enough by itself. For a pinch, the fourth argument is accepted as 1 and 3 but not as 0 or 4, and
// the last must be 0.
TEST(DesktopSystemPinchRouter, RecognisesThePinchAndItsCompanion) {
    EXPECT_TRUE(Pinch::isPinch(30, 30, 23, 1, 0));
    EXPECT_TRUE(Pinch::isPinch(30, 30, 23, 3, 0));
    EXPECT_FALSE(Pinch::isPinch(30, 30, 23, 0, 0));
    EXPECT_FALSE(Pinch::isPinch(30, 30, 23, 4, 0));
    EXPECT_FALSE(Pinch::isPinch(30, 30, 23, 1, 412));
    EXPECT_FALSE(Pinch::isPinch(29, 30, 23, 1, 0));
    EXPECT_FALSE(Pinch::isPinch(30, 30, 22, 1, 0));
    EXPECT_TRUE(Pinch::isCompanion(29, 29, 0, 0));
    EXPECT_FALSE(Pinch::isCompanion(29, 29, 1, 0));
    EXPECT_FALSE(Pinch::isCompanion(29, 30, 0, 0));
    EXPECT_FALSE(Pinch::isCompanion(29, 29, 0, 7));
}

// One call to `route` with the decision it must return. `enabled` and `modern` belong to the step
// and not to the case, so forwarding can be switched off in the middle of a pinch.
struct PinchStep {
    Pinch::Phases phase;
    bool enabled;
    bool modern;
    Decision expected;
};

// The values stand for forward, suppress, cancelRemote and neutralizeTerminal, in that order.
constexpr Decision noAction{};
constexpr Decision forwardSuppress{true, true, false, false};
constexpr Decision suppressOnly{false, true, false, false};

TEST(DesktopSystemPinchRouter, RoutesEachPhase) {
    using P = Pinch::Phase;
    struct Case {
        std::string name;
        std::vector<PinchStep> steps;
        bool companionAfter;
    };
    // Once the start of a pinch was suppressed locally, the rest is suppressed too, even after
    // forwarding stops. The remote cancel is sent once, at the first event that is no longer
    // forwarded; later events are just suppressed. The final event is neutralized on a modern
    // window server, while on an older one a companion is expected afterwards. An unknown phase,
    // here 16, also stops forwarding for good: a following changed event does not resume it.
    const std::vector<Case> cases{
        {"forwarded pinch, modern window server",
         {{P::began, true, true, forwardSuppress},
          {P::changed, true, true, forwardSuppress},
          {P::ended, true, true, {true, true, false, true}}},
         false},
        {"forwarded pinch, older window server",
         {{P::began, true, false, forwardSuppress}, {P::ended, true, false, forwardSuppress}},
         true},
        {"forwarding switched off mid-pinch",
         {{P::began, true, true, forwardSuppress},
          {P::changed, false, true, {false, true, true, false}},
          {P::changed, false, true, suppressOnly},
          {P::ended, false, true, {false, true, false, true}}},
         false},
        {"switched off at the end",
         {{P::began, true, false, forwardSuppress},
          {P::ended, false, false, {false, true, true, false}}},
         true},
        {"cancelled while forwarding",
         {{P::began, true, true, forwardSuppress},
          {P::cancelled, true, true, {true, true, false, true}}},
         false},
        {"cancelled after forwarding was switched off",
         {{P::began, true, false, forwardSuppress},
          {P::cancelled, false, false, {false, true, true, false}}},
         true},
        {"pinch while disabled stays local",
         {{P::began, false, true, noAction},
          {P::changed, false, true, noAction},
          {P::ended, false, true, noAction}},
         false},
        {"unknown phase while forwarding",
         {{P::began, true, true, forwardSuppress},
          {16, true, true, {false, true, true, false}},
          {16, true, true, suppressOnly},
          {P::changed, true, true, suppressOnly}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Pinch router;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto& s = c.steps[i];
            EXPECT_EQ(router.route(s.phase, s.enabled, s.modern), s.expected) << "step " << i;
        }
        EXPECT_EQ(router.companion(), c.companionAfter);
    }
}

TEST(DesktopSystemPinchRouter, BeganWhileStillForwardingCancelsTheRemotePinch) {
    Pinch router;
    (void)router.route(Pinch::Phase::began, true, true);
    // The earlier pinch had no end, so the remote side must cancel it before the new one starts;
    // one decision therefore both cancels and forwards.
    EXPECT_EQ(router.route(Pinch::Phase::began, true, true), (Decision{true, true, true, false}));
    // With forwarding off, the new pinch belongs to the local side: the old remote one is
    // cancelled, but the event is neither forwarded nor suppressed, and the router gives up the
    // gesture.
    EXPECT_EQ(router.route(Pinch::Phase::began, false, true), (Decision{false, false, true, false}));
    EXPECT_FALSE(router.ownsGesture());
}

TEST(DesktopSystemPinchRouter, SuspendAndUncapturedGestures) {
    Pinch router;
    (void)router.route(Pinch::Phase::began, true, true);
    // True reports that a forwarded pinch was stopped, so a second call has nothing left to stop.
    // The router still owns the gesture and goes on suppressing its later events, whose beginning
    // was withheld from the local side.
    EXPECT_TRUE(router.suspend());
    EXPECT_FALSE(router.suspend());
    EXPECT_TRUE(router.ownsGesture());
    EXPECT_EQ(router.route(Pinch::Phase::changed, true, true), suppressOnly);

    (void)router.route(Pinch::Phase::began, true, true);
    // Unlike `suspend`, this drops ownership and any pending companion as well, so later events of
    // the gesture pass through untouched. It returns true here because a pinch was being
    // forwarded.
    EXPECT_TRUE(router.beginUncapturedGesture());
    EXPECT_FALSE(router.ownsGesture() || router.forwarding() || router.companionPending());
    EXPECT_EQ(router.route(Pinch::Phase::changed, true, true), noAction);
    EXPECT_FALSE(router.companion());
}

}  // namespace
}  // namespace zendrova
