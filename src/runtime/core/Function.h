#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace rt {

// Who a callback is, so that "remove the same function" works on callables. A member
// function bound to its object equals any other binding of the same pair; a plain function
// pointer equals itself; a lambda (or any other callable) gets a fresh identity when it is
// wrapped, which every copy keeps.
class CallbackId {
public:
    CallbackId() = default;

    static CallbackId fresh() {
        static std::atomic<std::uint64_t> next{1};
        CallbackId id;
        id._serial = next.fetch_add(1, std::memory_order_relaxed);
        return id;
    }

    template <class T, class M>
    static CallbackId member(const T* object, M method) {
        static_assert(sizeof(M) <= sizeof(_method), "member pointer too large");
        CallbackId id;
        id._object = object;
        std::memcpy(id._method, &method, sizeof(M));
        return id;
    }

    static CallbackId pointer(const void* fn) {
        CallbackId id;
        id._object = fn;
        id._method[0] = 1;  // keeps a function pointer apart from a bound object
        return id;
    }

    bool empty() const { return _serial == 0 && _object == nullptr; }
    bool operator==(const CallbackId& o) const {
        return _serial == o._serial && _object == o._object &&
               std::memcmp(_method, o._method, sizeof(_method)) == 0;
    }

private:
    std::uint64_t _serial = 0;
    const void* _object = nullptr;
    unsigned char _method[2 * sizeof(void*)] = {};
};

namespace detail {
// Traces that a callback was skipped because its object is gone.
void traceSkippedCall();

// A callable behind a Function, shared by its copies.
template <class R, class... Args>
struct Callable {
    virtual ~Callable() = default;
    virtual R call(Args... args) const = 0;
};

template <class F, class R, class... Args>
struct CallableOf final : Callable<R, Args...> {
    explicit CallableOf(F f) : fn(std::move(f)) {}
    R call(Args... args) const override { return fn(std::forward<Args>(args)...); }
    mutable F fn;
};
}  // namespace detail

template <class Sig>
class Function;

template <class R, class... Args>
class Function<R(Args...)> {
public:
    Function() = default;
    Function(std::nullptr_t) {}

    // Copies share the callable (a mutable lambda's state too): copying a callback (into a
    // list entry, say) allocates nothing; wrapping a lambda or binding allocates once.
    Function(R (*fn)(Args...))
        : _fn(fn ? make(fn) : nullptr), _id(fn ? CallbackId::pointer(reinterpret_cast<const void*>(fn)) : CallbackId()) {}

    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Function> &&
                                                !std::is_pointer_v<std::decay_t<F>> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    Function(F&& f) : _fn(make(std::forward<F>(f))), _id(CallbackId::fresh()) {}

    // A member function of an object; equal to every other binding of the same pair. The
    // object must outlive the binding (or its owner must remove it first).
    template <class T, class M>
    static Function bind(T* object, M method) {
        Function f;
        f._fn = make([object, method](Args... args) -> R { return (object->*method)(std::forward<Args>(args)...); });
        f._id = CallbackId::member(object, method);
        return f;
    }

    // A member function of an object held by shared pointers, which the binding does not
    // keep alive: once the object is gone, calls are skipped (the first one traced) and
    // expired() says so. Equal to every other binding of the same pair, plain or weak.
    template <class T, class M>
    static Function bind(const std::weak_ptr<T>& object, M method) {
        std::shared_ptr<T> held = object.lock();
        T* raw = held.get();
        Function f;
        f._fn = make([raw, method](Args... args) -> R { return (raw->*method)(std::forward<Args>(args)...); });
        f._id = CallbackId::member(raw, method);
        f._life = object;
        f._watched = true;
        return f;
    }
    template <class T, class M>
    static Function bind(const std::shared_ptr<T>& object, M method) {
        return bind(std::weak_ptr<T>(object), method);
    }

    explicit operator bool() const { return static_cast<bool>(_fn); }
    // A binding whose object is gone.
    bool expired() const { return _watched && _life.expired(); }

    // An unset callback, or one whose object is gone, is skipped (and gives R's default
    // where R is not void).
    R operator()(Args... args) const {
        if (!_fn) return skipped();
        if (_watched) {
            // Held for the call, so that the object cannot go while its function runs.
            std::shared_ptr<const void> held = _life.lock();
            if (!held) {
                if (!_traced) detail::traceSkippedCall();
                _traced = true;
                return skipped();
            }
            return _fn->call(std::forward<Args>(args)...);
        }
        return _fn->call(std::forward<Args>(args)...);
    }

    const CallbackId& id() const { return _id; }
    bool operator==(const Function& o) const { return _id == o._id; }
    bool operator==(std::nullptr_t) const { return !_fn; }

private:
    static R skipped() {
        if constexpr (!std::is_void_v<R>) return R{};
    }
    template <class F>
    static std::shared_ptr<const detail::Callable<R, Args...>> make(F&& f) {
        return std::make_shared<const detail::CallableOf<std::decay_t<F>, R, Args...>>(std::forward<F>(f));
    }

    std::shared_ptr<const detail::Callable<R, Args...>> _fn;
    CallbackId _id;
    std::weak_ptr<const void> _life;
    bool _watched = false;
    mutable bool _traced = false;
};

// `object` (whose class derives from std::enable_shared_from_this) as a weak pointer of its
// own class, for Function::bind; empty while it is not held by a shared pointer (in its
// constructor, for one).
template <class T>
std::weak_ptr<T> weakFrom(T* object) {
    if (!object) return {};
    return std::weak_ptr<T>(std::static_pointer_cast<T>(object->weak_from_this().lock()));
}

}  // namespace rt
