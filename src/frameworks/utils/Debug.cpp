/*
 * Writes log lines to the trace and, once switched on, to a text field kept per context. Records
 * and lists are walked recursively in two ways: dump logs them line by line, collect gathers them
 * into one string. Both carry the path of enclosing containers, which is what stops them on
 * circular data. Until enableTextField has run for the current context, logging reaches the trace
 * alone.
 */
#include "frameworks/utils/Debug.h"

#include <algorithm>
#include <vector>

#include "frameworks/core/Context.h"
#include "frameworks/core/DebugPanel.h"
#include "frameworks/core/Dispatcher.h"
#include "frameworks/utils/ClassUtil.h"
#include "runtime/core/Trace.h"
#include "runtime/display/Sprite.h"

namespace fw {

TP_REGISTER_CLASS(fw::Debug);

namespace {

// The on-screen field of the current context.
struct DebugField {
    rt::TextFieldPtr field;
};

// Returns a reference to the context's own slot, so enableTextField can fill it by assignment; it
// is null until then.
rt::TextFieldPtr& field() { return Context::current().get<DebugField>().field; }

bool isPlain(const rt::Value& v) { return v.isNumber() || v.isText() || v.isBool(); }

template <class Fn>
void forEachField(const rt::Value& object, Fn&& fn) {
    if (object.isRecord()) {
        // Lists, below, use the index as key, so their first item appears as "0". Any other value
        // has no fields and calls nothing.
        for (const auto& [key, value] : object.asRecord()) fn(key, value);
    } else if (object.isList()) {
        const auto& items = object.asList().items();
        for (std::size_t i = 0; i < items.size(); ++i) fn(std::to_string(i), items[i]);
    }
}

// Containers are compared by address, so two separate records with equal contents are not mistaken
// for a cycle.
const void* identity(const rt::Value& v) {
    if (v.isRecord()) return &v.asRecord();
    if (v.isList()) return &v.asList();
    return nullptr;
}

// The records and lists being dumped, outermost first: one that holds itself is marked
// instead of being followed for ever.
using Path = std::vector<const void*>;

bool onPath(const Path& path, const rt::Value& v) {
    return std::find(path.begin(), path.end(), identity(v)) != path.end();
}

void dump(const rt::Value& object, const std::string& name, const std::string& indent, Path& path) {
    Debug::log(indent + "[" + name + "]:");
    // Pushed before the fields are visited, so a direct self-reference is caught, and popped
    // afterwards, so a record shared by two siblings is written out in full under both.
    path.push_back(identity(object));
    forEachField(object, [&](const std::string& key, const rt::Value& value) {
        // This test must come before the recursion. A record r whose field "self" is r itself logs
        // "self: {...}" and goes no deeper.
        if (onPath(path, value))
            Debug::log(indent + "  " + key + (value.isList() ? ": [...]" : ": {...}"));
        else if (value.isRecord() || value.isList())
            dump(value, key, indent + "  ", path);
        else
            Debug::log(indent + "  " + key + ": " + value.toText());
    });
    path.pop_back();
}

void collect(const rt::Value& object, const std::string& indent, std::string& out, Path& path) {
    path.push_back(identity(object));
    forEachField(object, [&](const std::string& key, const rt::Value& value) {
        // Values that are neither plain nor containers are left out, as are containers already on
        // the path. A nested container adds no line for its own key: {a: 1, b: {c: 2}} gives "a:
        // 1" and then "c: 2" indented by two spaces.
        if (isPlain(value))
            out += indent + key + ": " + value.toText() + "\n";
        else if ((value.isRecord() || value.isList()) && !onPath(path, value))
            collect(value, indent + "  ", out, path);
    });
    path.pop_back();
}

}  // namespace

void Debug::log(std::string_view text) {
    rt::Trace::write(text);
    auto& f = field();
    if (!f) return;
    DebugPanel::appendLine(*f, text);
    // The highest index is drawn last, so each new line also lifts the field above its siblings.
    if (auto* parent = f->parent()) parent->setChildIndex(f.get(), parent->numChildren() - 1);
}

void Debug::logObject(const rt::Value& object, std::string_view name) {
    const std::string n(name);
    if (object.isRecord() || object.isList()) {
        Path path;
        dump(object, n, "", path);
    } else {
        // Texts and numbers as the one line; other plain values alike, so their value shows.
        log("[" + n + "]:" + object.toText());
    }
}

void Debug::enableTextField(rt::Stage& stage, Dispatcher& dispatcher, double width, double height, double x, double y) {
    auto& f = field();
    if (!f) {
        f = rt::TextField::create();
        f->setBackground(false);
        f->setSelectable(false);
        f->setMouseEnabled(false);
        rt::TextFormat format;
        format.font = "_sans";
        format.size = 12;
        f->setDefaultTextFormat(format);
    } else {
        // A repeated call reuses the same field and moves it, possibly to another stage.
        f->removeFromParent();
    }
    stage.addChild(f);
    f->setSize(width, height);
    f->setPosition(x, y);
    const ArgsCallback keepOnTop(&Debug::bringToTop);
    // Enabling again restarts the timer rather than adding a second one.
    dispatcher.removeTimerCallback(keepOnTop);
    dispatcher.addTimerCallback(1, 99999, keepOnTop);
}

void Debug::bringToTop(const rt::Value&) {
    auto& f = field();
    if (!f) return;
    // A field that is not on a stage at the moment is left alone.
    if (auto* s = f->stage()) s->setChildIndex(f.get(), s->numChildren() - 1);
}

const rt::TextFieldPtr& Debug::textField() { return field(); }

std::string Debug::objectToString(const rt::Value& object) {
    std::string out;
    Path path;
    collect(object, "", out, path);
    return out;
}

void Debug::showPoint(rt::Point point, rt::DisplayObjectContainer& parent) {
    auto cross = rt::Shape::create();
    auto& g = cross->graphics();
    g.beginFill(0x000000);
    // Both bars are centred on the shape's origin, so setting its position puts the middle of the
    // cross on the point.
    g.drawRect(-1, -4, 2, 8);
    g.drawRect(-4, -1, 8, 2);
    g.endFill();
    cross->setPosition(point.x, point.y);
    parent.addChild(cross);
}

}  // namespace fw
