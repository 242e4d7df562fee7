/*
 * Checks how events are delivered on display objects: the climb of a bubbling event from its
 * target to the ancestors, changes to listeners and objects while an event is under way, when two
 * listeners count as the same, and that repeated frame events allocate no memory. Listeners have
 * run by the time dispatchEvent returns, so the tests record calls in local variables and compare
 * them straight afterwards. Those variables are captured by reference or bound by address, so they
 * must live as long as an event may still be sent.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/display/Sprite.h"
#include "runtime/display/Stage.h"
#include "testing/AllocationCounter.h"

using namespace rt;

namespace {

struct Counter {
    int calls = 0;
    void hear(Event&) { ++calls; }
};

}  // namespace

TEST(EventDispatch, PointerEventsBubbleToAncestorsUntilStopped) {
    auto stage = Stage::create();
    auto a = Sprite::create(), b = Sprite::create(), c = Sprite::create();
    a->setName("a");
    b->setName("b");
    c->setName("c");
    stage->addChild(a);
    a->addChild(b);
    b->addChild(c);
    c->setPosition(10, 20);
    std::vector<std::string> heard;
    for (Sprite* o : {a.get(), b.get(), c.get()}) {
        // Each entry reads "listener<target". The target stays c all the way up, while
        // currentTarget moves with the object being served.
        o->addEventListener(PointerEvent::PRESS, [&heard, o](Event& e) {
            heard.push_back(o->name() + "<" + static_cast<DisplayObject*>(e.target())->name());
            EXPECT_EQ(e.currentTarget(), o);
        });
    }
    double localX = -1;
    c->addEventListener(PointerEvent::PRESS, [&](Event& e) { localX = e.as<PointerEvent>()->localX(); });
    PointerEvent press(PointerEvent::PRESS, 15, 25);
    c->dispatchEvent(press);
    EXPECT_EQ(heard, (std::vector<std::string>{"c<c", "b<c", "a<c"}));
    // c stands at (10, 20) and its ancestors are not moved, so a press at (15, 25) has the local x
    // 15 - 10 = 5.
    EXPECT_DOUBLE_EQ(localX, 5);

    heard.clear();
    // This listener comes after the recording one on b, so b still gets its entry; a hears
    // nothing, and dispatchEvent answers false.
    b->addEventListener(PointerEvent::PRESS, [](Event& e) { e.stopPropagation(); });
    PointerEvent again(PointerEvent::PRESS, 0, 0);
    EXPECT_FALSE(c->dispatchEvent(again));
    EXPECT_EQ(heard, (std::vector<std::string>{"c<c", "b<c"}));

    // Events that don't bubble stay on their target.
    int onA = 0;
    a->addEventListener("custom", [&](Event&) { ++onA; });
    Event plain("custom");
    c->dispatchEvent(plain);
    EXPECT_EQ(onA, 0);
}

TEST(EventDispatch, ListenersChangedDuringDelivery) {
    auto s = Sprite::create();
    std::vector<std::string> log;
    // The listeners are kept in variables so that the very same one can be named again for
    // removal.
    EventDispatcher::Listener second = [&](Event&) { log.push_back("second"); };
    EventDispatcher::Listener late = [&](Event&) { log.push_back("late"); };
    EventDispatcher::Listener first = [&](Event&) {
        log.push_back("first");
        s->removeEventListener("tick", second);  // not called again, even in this delivery
        s->addEventListener("tick", late);       // first heard next time
    };
    s->addEventListener("tick", first);
    s->addEventListener("tick", second);
    Event e("tick");
    s->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    log.clear();
    // The list now holds first and late. Removing second once more finds nothing and does no harm.
    s->dispatchEvent(e);
    EXPECT_EQ(log, (std::vector<std::string>{"first", "late"}));

    // A listener removing itself and re-adding (at the end) is heard once per event.
    log.clear();
    s->removeAllEventListeners();
    // Declared before it is assigned, so that the lambda can capture the variable by reference and
    // name itself.
    EventDispatcher::Listener self;
    self = [&](Event&) {
        log.push_back("self");
        s->removeEventListener("tick", self);
        s->addEventListener("tick", self);
    };
    s->addEventListener("tick", self);
    s->dispatchEvent(e);
    s->dispatchEvent(e);
    // Two events give two entries. If a listener added during delivery were heard in the same
    // delivery, this one would call itself up again and again.
    EXPECT_EQ(log.size(), 2u);
}

TEST(EventDispatch, IdentityOfBoundMembersAndDuplicates) {
    auto s = Sprite::create();
    Counter counter;
    s->addEventListener("tick", EventDispatcher::Listener::bind(&counter, &Counter::hear));
    s->addEventListener("tick", EventDispatcher::Listener::bind(&counter, &Counter::hear));  // same: kept once
    Event e("tick");
    s->dispatchEvent(e);
    EXPECT_EQ(counter.calls, 1);
    // Each bind call makes a new listener, yet it equals the earlier ones because object and
    // method are the same. Removal relies on this, as does dropping the duplicate above.
    s->removeEventListener("tick", EventDispatcher::Listener::bind(&counter, &Counter::hear));
    s->dispatchEvent(e);
    EXPECT_EQ(counter.calls, 1);
    EXPECT_FALSE(s->hasEventListener("tick"));
    // An unset listener is skipped.
    s->addEventListener("tick", EventDispatcher::Listener());
    EXPECT_FALSE(s->hasEventListener("tick"));
}

TEST(EventDispatch, EnterFrameToExistingListenersAllocatesNothing) {
    if (!tp::testing::AllocationCounter::available()) GTEST_SKIP() << "no allocation counting in this build";
    auto stage = Stage::create();
    Counter a, b;
    stage->addEventListener(Event::ENTER_FRAME, EventDispatcher::Listener::bind(&a, &Counter::hear));
    stage->addEventListener(Event::ENTER_FRAME, EventDispatcher::Listener::bind(&b, &Counter::hear));
    // One delivery before counting starts, so that anything set up on first use stays out of the
    // count.
    stage->dispatchEvent(stage->enterFrameEvent());
    std::size_t allocations;
    {
        // The block ends before the checks below, which may allocate for themselves.
        tp::testing::AllocationCounter count;
        for (int i = 0; i < 100; ++i) stage->dispatchEvent(stage->enterFrameEvent());
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0u);
    // One delivery before the count and 100 within it make 101.
    EXPECT_EQ(a.calls, 101);
    EXPECT_EQ(b.calls, 101);
}

TEST(EventDispatch, ListenerMayDropTheLastReferenceToItsTarget) {
    auto parent = Sprite::create();
    auto child = Sprite::create();
    parent->addChild(child);
    // A weak pointer shows when the sprite dies without keeping it alive.
    std::weak_ptr<Sprite> watch = child;
    int parentHeard = 0;
    child->addEventListener(PointerEvent::RELEASE, [&](Event&) {
        parent->removeChild(watch.lock());
        child.reset();
    });
    parent->addEventListener(PointerEvent::RELEASE, [&](Event&) { ++parentHeard; });
    PointerEvent e(PointerEvent::RELEASE, 0, 0);
    // The temporary from lock() owns the sprite until this statement ends, so the expiry is
    // checked on the next line.
    watch.lock()->dispatchEvent(e);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(parentHeard, 1);  // the path was fixed when the event started

    // An event that does not bubble: the target lives until its listeners are done.
    child = Sprite::create();
    parent->addChild(child);
    watch = child;
    int after = 0;
    child->addEventListener(Event::COMPLETE, [&](Event&) {
        parent->removeChild(watch.lock());
        child.reset();
    });
    child->addEventListener(Event::COMPLETE, [&](Event&) { ++after; });
    Event done(Event::COMPLETE);
    Sprite* target = child.get();  // dispatched by whatever holds it plainly
    // Called through a plain pointer, so after the first listener no owner outside the dispatch is
    // left. dispatchEvent has to hold the target itself, or the second listener would run on a
    // destroyed object.
    target->dispatchEvent(done);
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(after, 1);
}
