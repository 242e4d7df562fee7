#pragma once

#include <memory>
#include <vector>

#include "frameworks/core/Context.h"

namespace fw {

// The current context's pool of one pooled element kind: create() takes one back or makes
// one, give() returns one. Kinds call give() from their recycle().
template <class T>
class UIPool {
public:
    static std::shared_ptr<T> take() {
        auto& p = items();
        if (p.empty()) return std::make_shared<T>();
        std::shared_ptr<T> e = std::move(p.back());
        p.pop_back();
        return e;
    }
    static void give(std::shared_ptr<T> e) {
        if (e) items().push_back(std::move(e));
    }
    static std::size_t size() { return items().size(); }
    static void clear() { items().clear(); }

private:
    struct Items {
        std::vector<std::shared_ptr<T>> pool;
    };
    static std::vector<std::shared_ptr<T>>& items() { return Context::current().get<Items>().pool; }
};

// A pooled element kind: Derived gets a static create() from its pool and a recycle() that
// takes it off its parent, returns it to the pool and resets it.
template <class Derived, class Base>
class UIPooled : public Base {
public:
    using Base::Base;

    static std::shared_ptr<Derived> create() { return UIPool<Derived>::take(); }

    void recycle() override {
        auto self = std::static_pointer_cast<Derived>(this->shared_from_this());
        if (this->_container) this->_container->removeFromParent();
        if (this->parentElem) this->parentElem->remove(this);
        UIPool<Derived>::give(self);
        this->reset();
    }
};

}  // namespace fw
