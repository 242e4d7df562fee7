#pragma once

#include <type_traits>
#include <utility>

#include "frameworks/core/Context.h"

namespace fw {

// A static field of a facade whose value lives in the current context's state of kind State:
// `Facade::field = x`, `Facade::field->call()` and reading it work as on a plain static, but
// each context has its own value. Not copyable, so that `auto x = Facade::field` takes the
// value, never the forwarder.
template <class State, auto Member>
class ContextField {
public:
    using Type = std::remove_reference_t<decltype(std::declval<State&>().*Member)>;

    constexpr ContextField() = default;
    ContextField(const ContextField&) = delete;

    Type& ref() const { return Context::current().get<State>().*Member; }

    operator Type&() const { return ref(); }
    // Whatever the value converts to (a pointer to a base class).
    template <class U>
    requires(std::is_class_v<Type> && !std::is_same_v<std::remove_cvref_t<U>, Type> &&
             std::is_convertible_v<const Type&, U>)
    operator U() const {
        return ref();
    }
    explicit operator bool() const requires(std::is_class_v<Type>&& std::is_constructible_v<bool, const Type&>) {
        return static_cast<bool>(ref());
    }

    template <class U>
    requires(!std::is_same_v<U, ContextField> && requires(const Type& t, const U& u) { t == u; }) friend bool
    operator==(const ContextField& field, const U& other) {
        return field.ref() == other;
    }

    template <class U>
    const ContextField& operator=(U&& value) const {
        ref() = std::forward<U>(value);
        return *this;
    }
    Type& operator->() const requires std::is_class_v<Type> { return ref(); }
    Type operator->() const requires std::is_pointer_v<Type> { return ref(); }
    decltype(auto) operator*() const requires std::is_class_v<Type> { return *ref(); }
    // A pointer field's own get() and reset().
    auto get() const requires requires(Type& t) { t.get(); }
    { return ref().get(); }
    void reset() const requires requires(Type& t) { t.reset(); }
    { ref().reset(); }
    // Range-for over a container field.
    auto begin() const requires requires(Type& t) { t.begin(); }
    { return ref().begin(); }
    auto end() const requires requires(Type& t) { t.end(); }
    { return ref().end(); }
    template <class... A>
    decltype(auto) operator()(A&&... args) const requires std::is_invocable_v<Type&, A&&...> {
        return ref()(std::forward<A>(args)...);
    }
    template <class I>
    decltype(auto) operator[](I&& index) const requires std::is_class_v<Type> {
        return ref()[std::forward<I>(index)];
    }
};

}  // namespace fw
