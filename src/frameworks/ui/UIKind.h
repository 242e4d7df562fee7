#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "frameworks/ui/UIElement.h"

namespace fw {

// An item kind of a list: its name, its default height and its pooled factory. Rows name
// their kind in their "class" key, by the kind itself or by its registered name.
class UIKind {
public:
    using Factory = std::function<UIElement::Ptr()>;

    UIKind(std::string name, double defaultHeight, Factory create);

    const std::string& name() const { return _name; }
    double defaultHeight() const { return _defaultHeight; }
    UIElement::Ptr create() const { return _create ? _create() : nullptr; }

    // Registers (or replaces) a kind under its name; the registry keeps it for the run.
    static const UIKind& registerKind(std::string name, double defaultHeight, Factory create);
    // A kind class with a static DEFAULT_HEIGHT and a static create().
    template <class T>
    static const UIKind& registerKind(std::string name) {
        return registerKind(std::move(name), T::DEFAULT_HEIGHT, [] { return UIElement::Ptr(T::create()); });
    }
    // The registered kind of that name, or null.
    static const UIKind* find(std::string_view name);

private:
    std::string _name;
    double _defaultHeight;
    Factory _create;
};

}  // namespace fw
