/*
 * Exercises the dispatcher's walks over enter-frame callbacks, next-frame calls, timers, tweens
 * and message listeners while the entries themselves add, remove, throw, step again or destroy the
 * dispatcher. Most tests log calls and run a second frame, which shows the list that the first one
 * left behind. Within a frame, enter-frame callbacks come first, then next-frame calls, then
 * timers, so where an addition is made decides whether it still runs in that frame.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testing/DispatcherFixture.h"
#include "testing/Targets.h"

using tp::testing::DispatcherFixture;
using Log = std::vector<std::string>;

namespace {

// Appends its name to a log each time it is called with a delta.
fw::FrameCallback named(Log& log, const std::string& name) {
    // The log is held by reference, so the dispatcher must not be stepped with this entry once the
    // log is gone.
    return [&log, name](double) { log.push_back(name); };
}

}  // namespace

TEST_F(DispatcherFixture, EnterFrameCallbacksRunInOrderOncePerEntry) {
    Log log;
    fw::FrameCallback a = named(log, "a");
    d->addEnterFrameCallback(a);
    d->addEnterFrameCallback(named(log, "b"));
    d->addEnterFrameCallback(a);
    frame(10);
    EXPECT_EQ(log, (Log{"a", "b", "a"}));

    log.clear();
    // With the flag set a single entry goes, the first match: a, b, a becomes b, a.
    d->removeEnterFrameCallback(a, true);
    frame(10);
    EXPECT_EQ(log, (Log{"b", "a"}));

    log.clear();
    d->addEnterFrameCallback(a);
    // The list is now b, a, a. Without the flag both matching entries go, leaving b.
    d->removeEnterFrameCallback(a);
    frame(10);
    EXPECT_EQ(log, (Log{"b"}));
    d->removeEnterFrameCallback(a);  // absent: nothing happens
    EXPECT_EQ(d->enterFrameCount(), 1u);
}

TEST_F(DispatcherFixture, RemovalDuringTheWalk) {
    Log log;
    fw::FrameCallback self, victim;
    // The lambda captures the variable, not its value, because self is still empty here. By the
    // time it runs, self holds the callback that was added, which is what the removal has to
    // match.
    self = [&](double) {
        log.push_back("self");
        d->removeEnterFrameCallback(self);
    };
    victim = named(log, "victim");
    d->addEnterFrameCallback(named(log, "first"));
    d->addEnterFrameCallback(self);
    d->addEnterFrameCallback([&](double) {
        log.push_back("killer");
        // The victim stands later in the list and has not run yet, so this removal must keep it
        // out of the current walk as well as later ones.
        d->removeEnterFrameCallback(victim);
    });
    d->addEnterFrameCallback(victim);
    d->addEnterFrameCallback(named(log, "last"));
    frame(10);
    EXPECT_EQ(log, (Log{"first", "self", "killer", "last"}));
    log.clear();
    frame(10);
    EXPECT_EQ(log, (Log{"first", "killer", "last"}));
}

TEST_F(DispatcherFixture, EntryAddedDuringTheWalkRunsInItUnlessTheLastEntryAddedIt) {
    Log log;
    // Each flag lets its addition happen once, so the second frame shows a settled list.
    bool once = true, onceMore = true;
    d->addEnterFrameCallback([&](double) {
        log.push_back("a");
        if (!once) return;
        once = false;
        d->addEnterFrameCallback([&](double) {
            log.push_back("fromA");
            if (!onceMore) return;
            onceMore = false;
            d->addEnterFrameCallback(named(log, "fromLast"));
        });
    });
    d->addEnterFrameCallback(named(log, "b"));
    frame(10);
    // fromA was added while b still followed, so it is reached; fromLast was added while
    // fromA, then the last entry, was running, so it waits for the next step.
    EXPECT_EQ(log, (Log{"a", "b", "fromA"}));
    log.clear();
    frame(10);
    EXPECT_EQ(log, (Log{"a", "b", "fromA", "fromLast"}));
}

TEST_F(DispatcherFixture, EntryAddedAfterAnotherAdditionFollowsTheNewLastEntry) {
    Log log;
    bool once = true;
    d->addEnterFrameCallback([&](double) {
        log.push_back("a");
        if (once) d->addEnterFrameCallback(named(log, "fromA"));
    });
    d->addEnterFrameCallback([&](double) {
        log.push_back("b");
        if (once) d->addEnterFrameCallback(named(log, "fromB"));
        // Cleared here and not in the first callback, since that one runs earlier and would keep
        // fromB from being added.
        once = false;
    });
    frame(10);
    // When fromB was added the last entry was fromA, not the running b.
    EXPECT_EQ(log, (Log{"a", "b", "fromA", "fromB"}));
}

TEST_F(DispatcherFixture, LastEntryThatRemovesItselfAndAddsAnotherDefersIt) {
    Log log;
    fw::FrameCallback last;
    d->addEnterFrameCallback(named(log, "a"));
    last = [&](double) {
        log.push_back("last");
        // This entry was the last when the walk reached it, so both additions wait for the next
        // frame. Neither its own removal nor new1 becoming the last entry brings new2 into the
        // current walk.
        d->removeEnterFrameCallback(last);
        d->addEnterFrameCallback(named(log, "new1"));
        d->addEnterFrameCallback(named(log, "new2"));
    };
    d->addEnterFrameCallback(last);
    frame(10);
    EXPECT_EQ(log, (Log{"a", "last"}));
    log.clear();
    frame(10);
    EXPECT_EQ(log, (Log{"a", "new1", "new2"}));
}

// Whether an addition waits for the next walk is decided by the entries as they stood when
// the walk reached the running one: a removal it makes changes nothing about which run.
// Enter-frame callbacks and message listeners follow the same rule.
TEST_F(DispatcherFixture, ARemovalByTheRunningEntryDoesNotChangeWhetherItsAdditionRuns) {
    struct Case {
        const char* name;
        bool headActs;  // head removes tail and adds X, else tail removes head and adds X
        // With head acting, tail still followed when head was reached, so X runs at once in tail's
        // place. With tail acting, nothing followed, so X waits although the list has become
        // shorter.
        Log firstWalk;
    };
    const Case cases[] = {
        {"head removes tail, then adds", true, {"head", "X"}},
        {"tail removes head, then adds", false, {"head", "tail"}},
    };
    for (const Case& c : cases) {
        // Runs the same scenario on the enter-frame list and on the message list, four runs in
        // all, to hold both to one rule.
        for (bool messages : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (messages ? " (messages)" : " (frames)"));
            Log log;
            fw::FrameCallback head, tail, x = named(log, "X");
            fw::ArgsCallback headListener, tailListener, xListener = [&](const rt::Value&) { log.push_back("X"); };
            bool acted = false;
            auto act = [&](bool isHead) {
                log.push_back(isHead ? "head" : "tail");
                // Both entries log their call, but only the chosen one changes the list, and only
                // in the first walk.
                if (acted || isHead != c.headActs) return;
                acted = true;
                if (messages) {
                    d->removeMessageListener(fw::Message::BACK, isHead ? tailListener : headListener);
                    d->addMessageListener(fw::Message::BACK, xListener);
                } else {
                    d->removeEnterFrameCallback(isHead ? tail : head);
                    d->addEnterFrameCallback(x);
                }
            };
            head = [&](double) { act(true); };
            tail = [&](double) { act(false); };
            headListener = [&](const rt::Value&) { act(true); };
            tailListener = [&](const rt::Value&) { act(false); };
            auto step = [&] {
                if (messages)
                    d->dispatchMessage(fw::Message::BACK);
                else
                    frame(10);
            };
            if (messages) {
                d->addMessageListener(fw::Message::BACK, headListener);
                d->addMessageListener(fw::Message::BACK, tailListener);
            } else {
                d->addEnterFrameCallback(head);
                d->addEnterFrameCallback(tail);
            }
            step();
            EXPECT_EQ(log, c.firstWalk);
            log.clear();
            step();
            EXPECT_EQ(log, c.headActs ? (Log{"head", "X"}) : (Log{"tail", "X"}));
            // The four runs share one dispatcher, and these callbacks refer to locals of this
            // iteration, so both lists must be empty before the next one. Removing callbacks that
            // are already gone does nothing.
            d->removeMessageListenerGroup();
            for (const fw::FrameCallback* f : {&head, &tail, &x}) d->removeEnterFrameCallback(*f);
            ASSERT_EQ(d->enterFrameCount() + d->messageListenerCount(), 0u);
        }
    }
}

TEST_F(DispatcherFixture, NextFrameCallsRunInTheNextWalkOfTheirList) {
    Log log;
    auto call = [&](const std::string& name) {
        return fw::ArgsCallback([&log, name](const rt::Value&) { log.push_back(name); });
    };
    bool first = true;
    d->addEnterFrameCallback([&](double) {
        if (first) d->addNextFrameCallback(call("fromEnterFrame"));
        first = false;
    });
    // 0.01 seconds is the length of one frame here, so the timer fires once in the first frame.
    // The next-frame list has been walked by then, and fromTimer has to wait.
    d->addTimerCallback(0.01, 1, [&](const rt::Value&) {
        log.push_back("timer");
        d->addNextFrameCallback(call("fromTimer"));
    });
    d->addNextFrameCallback([&](const rt::Value&) {
        log.push_back("outer");
        d->addNextFrameCallback(call("chained"));
    });
    frame(10);
    // The enter-frame callback queues fromEnterFrame behind outer before the next-frame walk
    // starts. It therefore still follows while outer runs, which lets chained join the same walk.
    EXPECT_EQ(log, (Log{"outer", "fromEnterFrame", "chained", "timer"}));
    EXPECT_EQ(d->nextFrameCount(), 1u);
    log.clear();
    frame(10);
    EXPECT_EQ(log, (Log{"fromTimer"}));
    log.clear();
    frame(10);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(d->nextFrameCount(), 0u);
}

TEST_F(DispatcherFixture, NextFrameArgumentsAndRemoval) {
    std::vector<rt::Value> got;
    fw::ArgsCallback keep = [&](const rt::Value& v) { got.push_back(v); };
    fw::ArgsCallback dropped = [&](const rt::Value& v) { got.push_back(v); };
    const rt::Value record = rt::Value::record({{"n", 7}});
    d->addNextFrameCallback(keep, record);
    d->addNextFrameCallback(dropped);
    d->addNextFrameCallback(keep);
    d->addNextFrameCallback(dropped);
    // Takes out one of the two dropped entries, so three calls remain: keep with the record, then
    // two calls with undefined because no argument was given.
    d->removeNextFrameCallback(dropped, true);
    frame(10);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], record);
    EXPECT_TRUE(got[1].isUndefined());
    EXPECT_TRUE(got[2].isUndefined());
}

TEST_F(DispatcherFixture, NextFrameCallRemovedByAnEarlierOneIsNotCalled) {
    Log log;
    fw::ArgsCallback later = [&](const rt::Value&) { log.push_back("later"); };
    d->addNextFrameCallback([&](const rt::Value&) {
        log.push_back("first");
        d->removeNextFrameCallback(later);
    });
    d->addNextFrameCallback(later);
    frame(10);
    EXPECT_EQ(log, (Log{"first"}));
}

TEST_F(DispatcherFixture, MemberFunctionsAreRemovedByAnotherBindingOfTheSamePair) {
    struct Ticker {
        int n = 0;
        void tick(double) { ++n; }
    } t;
    d->addEnterFrameCallback(fw::FrameCallback::bind(&t, &Ticker::tick));
    frame(10);
    // A new binding of the same object and method equals the earlier one, so the caller need not
    // keep the first callback for the removal.
    d->removeEnterFrameCallback(fw::FrameCallback::bind(&t, &Ticker::tick));
    frame(10);
    EXPECT_EQ(t.n, 1);
    EXPECT_EQ(d->enterFrameCount(), 0u);
}

TEST_F(DispatcherFixture, FailingCallbackIsTracedAndTheFrameGoesOn) {
    tp::testing::TraceLines trace;
    int after = 0;
    d->addEnterFrameCallback([](double) { throw std::runtime_error("boom"); });
    d->addEnterFrameCallback([&](double) { ++after; });
    // An interval of 0 with one repeat fires in the first frame and is then spent, even though the
    // callback throws. An int carries no message, so its trace line ends without a text.
    d->addTimerCallback(0, 1, [](const rt::Value&) { throw 3; });
    frame(10);
    frame(10);
    EXPECT_EQ(after, 2);
    // The first frame traces the enter-frame failure and then the timer's; the second traces only
    // the enter-frame one, whose entry stays in the list after throwing.
    ASSERT_EQ(trace.lines.size(), 3u);
    EXPECT_EQ(trace.lines[0], "Dispatcher::step: callback failed: boom");
    EXPECT_EQ(trace.lines[1], "Dispatcher::step: callback failed");
}

TEST_F(DispatcherFixture, DispatcherDestroyedByItsOwnCallbackStopsItsStep) {
    int later = 0;
    // The running entry and the list around it are destroyed here, so the step must notice this on
    // return and not go on to the next entry.
    d->addEnterFrameCallback([&](double) { d.reset(); });
    d->addEnterFrameCallback([&](double) { ++later; });
    frame(10);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(later, 0);

    // The same check for the timer walk, on a new dispatcher because the first one is gone. A
    // repeat count of 0 means endless, so both timers would be due.
    d = std::make_unique<fw::Dispatcher>();
    d->addTimerCallback(0, 0, [&](const rt::Value&) { d.reset(); });
    d->addTimerCallback(0, 0, [&](const rt::Value&) { ++later; });
    frame(10);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(later, 0);
}

TEST_F(DispatcherFixture, StepFromItsOwnCallbackIsIgnored) {
    int calls = 0;
    d->addEnterFrameCallback([&](double) {
        ++calls;
        // Gives the nested step 5 ms it could consume. The time stays at 10, which shows that the
        // inner call neither took them nor began another walk.
        rt::Clock::advance(5);
        d->step();
    });
    frame(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(d->time(), 10);
}

TEST_F(DispatcherFixture, DumpListsTheEnterFrameCallbacks) {
    tp::testing::TraceLines trace;
    d->addEnterFrameCallback([](double) {});
    d->addEnterFrameCallback([](double) {});
    d->dump();
    // Two headings, plus two further lines for the two callbacks, whose text is not checked.
    ASSERT_EQ(trace.lines.size(), 4u);
    EXPECT_EQ(trace.lines[0], "Dispatcher::dump");
    EXPECT_EQ(trace.lines[1], "  EnterFrameCallbacks:");
}

TEST_F(DispatcherFixture, ManyEntriesAddedAndRemovedDuringAWalk) {
    // The running callback's own state must survive the lists growing under it.
    std::vector<int> calls;
    std::vector<fw::FrameCallback> added;
    const std::string label(64, 'x');  // big enough to live outside the callback object
    bool grow = true;
    d->addEnterFrameCallback([&, label](double) {
        if (!grow) return;
        grow = false;
        for (int i = 0; i < 300; ++i) {
            added.push_back([&calls, i](double) { calls.push_back(i); });
            d->addEnterFrameCallback(added.back());
        }
        // Reads the captured string after 300 additions. The logged 64 shows that the capture is
        // still intact.
        calls.push_back(static_cast<int>(label.size()));
        // Drops the even numbers before the walk reaches them, so 1, 3, 5 up to 299 run: 150 calls
        // after the logged 64.
        for (int i = 0; i < 300; i += 2) d->removeEnterFrameCallback(added[i]);
    });
    // This empty entry matters: it follows the growing callback, so that one is not the last and
    // its additions run in the same walk.
    d->addEnterFrameCallback([](double) {});
    frame(10);
    ASSERT_EQ(calls.size(), 151u);
    EXPECT_EQ(calls[0], 64);
    for (int k = 0; k < 150; ++k) EXPECT_EQ(calls[1 + k], 2 * k + 1);
    calls.clear();
    frame(10);
    EXPECT_EQ(calls.size(), 150u);
    // The 150 odd entries, the growing callback and the empty one.
    EXPECT_EQ(d->enterFrameCount(), 152u);
}

namespace {

// Does something as it goes, as the destructor of a callback's capture or of a shared
// tween target may.
struct Goes : tp::testing::Props {
    std::function<void()> onGo;
    // Runs in whatever operation drops the last reference, so onGo can call back into the
    // dispatcher in the middle of a removal or a walk. The member is still alive while the
    // destructor body runs.
    ~Goes() override {
        if (onGo) onGo();
    }
};

}  // namespace

TEST_F(DispatcherFixture, WhatAnEntryHoldsMayChangeItsListAsItGoes) {
    Log log;
    auto note = [&log](const std::string& name) {
        return fw::ArgsCallback([&log, name](const rt::Value&) { log.push_back(name); });
    };
    // The onGo functions use this pointer and not d, because unique_ptr's reset stores null in d
    // before it deletes the dispatcher.
    fw::Dispatcher* raw = d.get();

    // A one-shot timer holds the last reference to an object that removes a later timer
    // and adds one as it goes, when the timer walk lets the spent timer go.
    fw::ArgsCallback doomed = note("doomed");
    auto owner = std::make_shared<Goes>();
    owner->onGo = [&] {
        raw->removeTimerCallback(doomed);
        raw->addTimerCallback(0.01, 0, note("added"));
    };
    d->addTimerCallback(0.01, 1, [owner](const rt::Value&) {});
    // Leaves the timer's capture as the only owner, so letting the spent timer go destroys the
    // object.
    owner.reset();
    d->addTimerCallback(0.01, 0, note("kept"));
    d->addTimerCallback(0.01, 0, doomed);
    frame(10);
    // doomed still runs in this frame, so the spent timer was let go after doomed had its turn.
    // The removal and the addition show in the next frame.
    EXPECT_EQ(log, (Log{"kept", "doomed"}));
    log.clear();
    frame(10);
    EXPECT_EQ(log, (Log{"kept", "added"}));

    // A shared tween target removed outside a walk removes another target's tween and
    // starts one as it goes.
    tp::testing::Props a, b, c;
    const rt::Value toOne = rt::Value::record({{"x", 1}});
    auto target = std::make_shared<Goes>();
    target->onGo = [&] {
        raw->removeTween(&a);
        raw->addTween(&b, 0, 0.1, toOne, &fw::Easing::linear);
    };
    // Taken before the pointer is moved away, since the tween is later removed by its target's
    // address.
    rt::TweenTarget* address = target.get();
    d->addTween(std::move(target), 0, 1, toOne);
    d->addTween(&a, 0, 1, toOne, &fw::Easing::linear);
    d->addTween(&c, 0, 0.1, toOne, &fw::Easing::linear);
    d->removeTween(address);
    // Three tweens lost the shared target's and a's, and gained b's: c and b remain. After 100 ms
    // both have reached 1, while a never moved from 0.
    EXPECT_EQ(d->tweenCount(), 2u);
    frame(100);
    EXPECT_DOUBLE_EQ(a["x"], 0);
    EXPECT_DOUBLE_EQ(b["x"], 1);
    EXPECT_DOUBLE_EQ(c["x"], 1);

    // The dispatcher going: its entries are let go while it is still whole.
    int calledBack = 0;
    auto last = std::make_shared<Goes>();
    last->onGo = [&] {
        raw->removeTween(&a);
        raw->addTimerCallback(1, 0, note("late"));
        ++calledBack;
    };
    d->addTimerCallback(1, 0, note("timer"));
    d->addTween(std::move(last), 0, 1, toOne);
    d->addTween(&c, 0, 1, toOne);
    d.reset();
    // The target went exactly once, and its removal and new timer were accepted while the
    // dispatcher was being destroyed.
    EXPECT_EQ(calledBack, 1);
}
