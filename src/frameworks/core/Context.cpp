#include "frameworks/core/Context.h"

#include <algorithm>
#include <atomic>

namespace fw {

Context* Context::_current = nullptr;

namespace {

void keep(void*) {}

// The contexts alive, oldest first: the one made last that is still alive is current, in
// whatever order they end.
std::vector<Context*>& alive() {
    static std::vector<Context*> contexts;
    return contexts;
}

}  // namespace

Context::Context() {
    alive().push_back(this);
    _current = this;
}

Context::Context(Process) {}

Context::~Context() {
    {
        // Its states' destructors reach it through the facades, even when another is current.
        Scope scope(*this);
        destroyStates();
    }
    auto& contexts = alive();
    contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    if (_current == this) _current = contexts.empty() ? nullptr : contexts.back();
}

Context& Context::current() {
    if (_current) return *_current;
    // Never destroyed: what it holds may still be reached while the process ends.
    static Context* const process = new Context(Process{});
    _current = process;
    return *process;
}

std::size_t Context::nextId() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

void Context::adopt(std::size_t id, Owned state) {
    while (_slots.size() <= id) _slots.emplace_back(nullptr, keep);
    _slots[id] = std::move(state);
    _order.push_back(id);
}

void Context::destroy(std::size_t id) {
    // Destroyed in place: its destructor may still reach it through its facade, and may make
    // other states, which moves the slots.
    void* state = _slots[id].get();
    const auto end = _slots[id].get_deleter();
    end(state);
    (void)_slots[id].release();
}

void Context::releaseId(std::size_t id) {
    if (id >= _slots.size() || !_slots[id]) return;
    _order.erase(std::find(_order.begin(), _order.end(), id));
    destroy(id);
}

void Context::destroyStates() {
    // A state's destructor may reach a state already gone and so make it again: keep going
    // until nothing is left.
    while (!_order.empty()) {
        const std::size_t id = _order.back();
        _order.pop_back();
        destroy(id);
    }
}

}  // namespace fw
