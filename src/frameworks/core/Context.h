#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace fw {

// Everything one run of the program keeps between frames: the frame loop, the pools, the
// caches, and the state the layers above add. Each kind of state is made on first use inside
// the current context and destroyed with it, newest first, so that a context made after
// another starts from nothing. The static facades (Engine, Rasteriser, ...) forward to the
// current context, which is the newest one alive; a program that makes none gets one
// that lasts as long as the process.
class Context {
public:
    // Becomes the current context until it is destroyed.
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    static Context& current();

    // Makes a context current for as long as it lives, then puts the former one back.
    class Scope {
    public:
        explicit Scope(Context& context) : _saved(_current) { _current = &context; }
        ~Scope() { _current = _saved; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Context* _saved;
    };

    // The context's state of kind T, made with T's default constructor on first use (a
    // kind with a private constructor names Context its friend).
    template <class T>
    T& get() {
        const std::size_t id = idOf<T>();
        if (id < _slots.size() && _slots[id]) return *static_cast<T*>(_slots[id].get());
        // Not make_unique: a facade whose constructor is private lets the context make it.
        T* made = new T();
        adopt(id, Owned(made, [](void* p) { delete static_cast<T*>(p); }));
        return *made;
    }
    // The state of kind T when it was made, else null.
    template <class T>
    T* find() const {
        const std::size_t id = idOf<T>();
        return id < _slots.size() ? static_cast<T*>(_slots[id].get()) : nullptr;
    }
    // Destroys the state of kind T, if made; the next use makes a fresh one.
    template <class T>
    void release() {
        releaseId(idOf<T>());
    }
    // How many kinds of state the context holds.
    std::size_t size() const { return _order.size(); }

private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    struct Process {};
    explicit Context(Process);

    template <class T>
    static std::size_t idOf() {
        static const std::size_t id = nextId();
        return id;
    }
    static std::size_t nextId();
    void adopt(std::size_t id, Owned state);
    void releaseId(std::size_t id);
    void destroy(std::size_t id);
    void destroyStates();

    std::vector<Owned> _slots;
    std::vector<std::size_t> _order;  // ids in the order their states were made
    static Context* _current;
};

}  // namespace fw
