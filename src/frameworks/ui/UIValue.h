#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "runtime/core/Function.h"
#include "runtime/core/Value.h"
#include "runtime/geom/Rectangle.h"

namespace fw {

class UIElement;
class UIKind;

// Finger handlers receive the element and a point in its own units.
using UIFingerHandler = rt::Function<void(UIElement&, rt::Point)>;
// Moves also receive the movement since the last move and the frame's seconds.
using UIMoveHandler = rt::Function<void(UIElement&, rt::Point, double dx, double dy, double dt)>;
// Row callbacks of lists receive the row's index.
using UIIndexHandler = rt::Function<void(int)>;
using UIAction = rt::Function<void()>;

// One value of an element's configuration record: a number, flag, text, handler, item
// kind, or any other runtime value. Undefined and null count as absent.
class UIValue {
public:
    using Variant = std::variant<std::monostate, rt::Null, bool, double, std::string, UIFingerHandler, UIMoveHandler,
                                 UIIndexHandler, UIAction, const UIKind*, rt::Value>;

    UIValue() = default;
    UIValue(std::nullptr_t) : _v(rt::Null{}) {}
    UIValue(bool b) : _v(b) {}
    UIValue(double n) : _v(n) {}
    UIValue(int n) : _v(static_cast<double>(n)) {}
    UIValue(unsigned n) : _v(static_cast<double>(n)) {}
    UIValue(long n) : _v(static_cast<double>(n)) {}
    UIValue(const char* s) : _v(std::string(s)) {}
    UIValue(std::string s) : _v(std::move(s)) {}
    UIValue(std::string_view s) : _v(std::string(s)) {}
    UIValue(const UIKind& kind) : _v(&kind) {}
    UIValue(const UIKind* kind) : _v(kind) {}
    // Primitives become the matching alternative; lists, records and date-times stay values.
    UIValue(const rt::Value& v);

    // Any callable of one of the handler signatures.
    template <class F, class D = std::decay_t<F>,
              class = std::enable_if_t<!std::is_same_v<D, UIValue> && !std::is_same_v<D, rt::Value> &&
                                       (std::is_invocable_v<D&, UIElement&, rt::Point> ||
                                        std::is_invocable_v<D&, UIElement&, rt::Point, double, double, double> ||
                                        std::is_invocable_v<D&, int> || std::is_invocable_v<D&>)>>
    UIValue(F&& f) {
        if constexpr (std::is_same_v<D, UIFingerHandler> || std::is_same_v<D, UIMoveHandler> ||
                      std::is_same_v<D, UIIndexHandler> || std::is_same_v<D, UIAction>)
            _v = std::forward<F>(f);
        else if constexpr (std::is_invocable_v<D&, UIElement&, rt::Point, double, double, double>)
            _v = UIMoveHandler(std::forward<F>(f));
        else if constexpr (std::is_invocable_v<D&, UIElement&, rt::Point>)
            _v = UIFingerHandler(std::forward<F>(f));
        else if constexpr (std::is_invocable_v<D&, int>)
            _v = UIIndexHandler(std::forward<F>(f));
        else
            _v = UIAction(std::forward<F>(f));
    }

    // Neither undefined nor null.
    bool present() const { return _v.index() > 1; }
    template <class T>
    const T* as() const {
        return std::get_if<T>(&_v);
    }
    const Variant& variant() const { return _v; }
    // What the value holds, for trace lines ("number", "text", ...).
    const char* typeName() const;

private:
    Variant _v;
};

}  // namespace fw
