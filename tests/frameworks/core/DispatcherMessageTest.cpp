/*
 * Registers message listeners on a dispatcher, sends messages and compares a log of the calls with
 * the expected order. Listeners are entries with a type, a function and a group; a dispatch
 * selects by type, while removal can also narrow by function and group. The later tests change the
 * listeners, or dispatch again, from inside a running listener.
 */
#include <string>
#include <vector>

#include "testing/DispatcherFixture.h"

using tp::testing::DispatcherFixture;
using Log = std::vector<std::string>;

namespace {

// The log is captured by reference and must outlive any dispatch that can reach the listener; the
// name is copied. A list {1, "x"} sent to "a" is logged as "a:1,x".
fw::ArgsCallback listener(Log& log, const std::string& name) {
    return [&log, name](const rt::Value& args) { log.push_back(name + ":" + args.toText()); };
}

}  // namespace

TEST_F(DispatcherFixture, DispatchCallsTheListenersOfTheTypeWithTheArguments) {
    Log log;
    d->addMessageListener(fw::Message::BACK, listener(log, "a"));
    d->addMessageListener(fw::Message::PAUSE, listener(log, "p"));
    // The group plays no part in dispatching: "b" is called after "a" simply because it was added
    // later.
    d->addMessageListener(fw::Message::BACK, listener(log, "b"), "menu");
    d->dispatchMessage(fw::Message::BACK, rt::Value::list({1, "x"}));
    EXPECT_EQ(log, (Log{"a:1,x", "b:1,x"}));
    log.clear();
    d->dispatchMessage(fw::Message::DOWN);  // nobody listens
    d->dispatchMessage(fw::Message::PAUSE);
    EXPECT_EQ(log, (Log{"p:undefined"}));
}

namespace {

struct RemovalCase {
    const char* name;
    std::int32_t type;
    int callback;  // index of the listener function, or -1 for none
    const char* group;
    // Expected log after one BACK and then one UP, in the order the surviving listeners were
    // added.
    std::vector<std::string> left;
    friend void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.name; }
};

}  // namespace

class MessageRemoval : public DispatcherFixture, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(MessageRemoval, MatchesGroupFunctionAndType) {
    const RemovalCase& c = GetParam();
    Log log;
    std::vector<fw::ArgsCallback> fns{listener(log, "f0"), listener(log, "f1")};
    // f0 and f1 on BACK and UP, in groups "" and "g".
    d->addMessageListener(fw::Message::BACK, fns[0]);
    d->addMessageListener(fw::Message::UP, fns[0]);
    d->addMessageListener(fw::Message::BACK, fns[1], "g");
    d->addMessageListener(fw::Message::UP, fns[1], "g");
    d->addMessageListener(fw::Message::UP, fns[0], "g");

    // NUL matches any type and an empty callback matches any function, but the group is always
    // compared: "" names the default group and is no wildcard.
    d->removeMessageListener(c.type, c.callback < 0 ? fw::ArgsCallback() : fns[c.callback], c.group);
    d->dispatchMessage(fw::Message::BACK, "B");
    d->dispatchMessage(fw::Message::UP, "U");
    EXPECT_EQ(log, c.left);
}

// In OneFunctionOfGroup, f1 leaves "g" for both types, so BACK reaches f0 once and UP reaches f0
// twice, from "" and from "g". The case names become test name suffixes, so they must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageRemoval,
    ::testing::Values(
        RemovalCase{"AnyTypeAnyFunctionOfGroup", fw::Message::NUL, -1, "g", {"f0:B", "f0:U"}},
        RemovalCase{"DefaultGroupOnlyWhenNamed", fw::Message::NUL, -1, "", {"f1:B", "f1:U", "f0:U"}},
        RemovalCase{"OneTypeOfGroup", fw::Message::UP, -1, "g", {"f0:B", "f1:B", "f0:U"}},
        RemovalCase{"OneFunctionOfGroup", fw::Message::NUL, 1, "g", {"f0:B", "f0:U", "f0:U"}},
        RemovalCase{"FunctionAndTypeOfGroup", fw::Message::UP, 0, "g", {"f0:B", "f1:B", "f0:U", "f1:U"}},
        RemovalCase{"UnknownGroupRemovesNothing", fw::Message::NUL, -1, "h", {"f0:B", "f1:B", "f0:U", "f1:U", "f0:U"}}),
    [](const auto& testParam) { return std::string(testParam.param.name); });

TEST_F(DispatcherFixture, RemovingAGroupLeavesTheOthers) {
    Log log;
    d->addMessageListener(fw::Message::LEFT, listener(log, "ui"), "ui");
    d->addMessageListener(fw::Message::LEFT, listener(log, "plain"));
    d->removeMessageListenerGroup("ui");
    d->dispatchMessage(fw::Message::LEFT, 1);
    EXPECT_EQ(log, (Log{"plain:1"}));
    d->removeMessageListenerGroup();
    EXPECT_EQ(d->messageListenerCount(), 0u);
}

TEST_F(DispatcherFixture, ListenersChangedDuringADispatch) {
    Log log;
    fw::ArgsCallback second = listener(log, "second");
    d->addMessageListener(fw::Message::RIGHT, [&](const rt::Value&) {
        log.push_back("first");
        d->removeMessageListener(fw::Message::RIGHT, second);
        d->addMessageListener(fw::Message::RIGHT, listener(log, "added"));
    });
    d->addMessageListener(fw::Message::RIGHT, second);
    d->addMessageListener(fw::Message::RIGHT, [&](const rt::Value&) {
        log.push_back("last");
        d->addMessageListener(fw::Message::RIGHT, listener(log, "fromLast"));
    });
    d->dispatchMessage(fw::Message::RIGHT, 0);
    // "added" followed "last" when "fromLast" was added, so both are reached.
    EXPECT_EQ(log, (Log{"first", "last", "added:0", "fromLast:0"}));
    log.clear();
    // The removal now finds nothing, but both additions happen again, so a second "added" and
    // "fromLast" follow the pair left by the first dispatch.
    d->dispatchMessage(fw::Message::RIGHT, 1);
    EXPECT_EQ(log, (Log{"first", "last", "added:1", "fromLast:1", "added:1", "fromLast:1"}));
}

TEST_F(DispatcherFixture, NestedDispatchOfTheSameList) {
    Log log;
    d->addMessageListener(fw::Message::STX, [&](const rt::Value&) {
        log.push_back("stx");
        // The inner dispatch finishes before this listener returns. The outer walk then passes the
        // ETX entry without calling it, because the type differs.
        d->dispatchMessage(fw::Message::ETX, "in");
    });
    d->addMessageListener(fw::Message::ETX, listener(log, "etx"));
    d->dispatchMessage(fw::Message::STX);
    EXPECT_EQ(log, (Log{"stx", "etx:in"}));
}
