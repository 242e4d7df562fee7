#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

#include "frameworks/utils/ClassUtil.h"
#include "runtime/assets/Assets.h"
#include "runtime/display/DisplayObject.h"

namespace fw {

// Something that makes fresh display objects on request, known by a qualified class name:
// a C++ class, or an editor-made symbol of the asset pack.
struct AssetClass {
    std::string qualifiedName;
    std::function<rt::DisplayObjectPtr()> make;

    // The name without its package, as textures and pools know it.
    std::string className() const { return ClassUtil::getClassName(qualifiedName); }

    template <class T>
    requires std::is_base_of_v<rt::DisplayObject, T>
    static AssetClass of() {
        return {ClassUtil::qualifiedName(typeid(T)), [] { return std::make_shared<T>(); }};
    }
    // A clip symbol of the asset pack.
    static AssetClass symbol(std::string_view name) {
        std::string symbolName(name);
        return {symbolName, [symbolName] { return rt::Assets::clip(symbolName); }};
    }
};

}  // namespace fw
