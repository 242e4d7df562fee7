#include "frameworks/ui/UIKind.h"

#include <deque>

namespace fw {

namespace {
// A deque keeps every registered kind at its address for the rows that point to it.
std::deque<UIKind>& registry() {
    static std::deque<UIKind> kinds;
    return kinds;
}
}  // namespace

UIKind::UIKind(std::string name, double defaultHeight, Factory create)
    : _name(std::move(name)), _defaultHeight(defaultHeight), _create(std::move(create)) {}

const UIKind& UIKind::registerKind(std::string name, double defaultHeight, Factory create) {
    for (auto& k : registry())
        if (k._name == name) {
            k._defaultHeight = defaultHeight;
            k._create = std::move(create);
            return k;
        }
    return registry().emplace_back(std::move(name), defaultHeight, std::move(create));
}

const UIKind* UIKind::find(std::string_view name) {
    for (const auto& k : registry())
        if (k._name == name) return &k;
    return nullptr;
}

}  // namespace fw
