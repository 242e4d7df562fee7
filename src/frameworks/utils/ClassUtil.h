#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>

namespace fw {

// Class names. C++ cannot look a class up by its name, so classExists answers from a
// registry of this system's own classes: each registers itself when the program starts
// (TP_REGISTER_CLASS in its source file), and registerClass adds more. Names are fully
// qualified ("fw::Dispatcher").
class ClassUtil {
public:
    ClassUtil() = delete;

    static bool classExists(std::string_view qualifiedName);
    static void registerClass(std::string_view qualifiedName);

    // The name after the last ":" ("game::Bee" -> "Bee"), or the whole name.
    static std::string getClassName(std::string_view qualifiedName);
    // The name of a value's class (its dynamic class for a polymorphic value).
    template <class T>
    requires(!std::is_convertible_v<const T&, std::string_view>) static std::string getClassName(const T& value) {
        return getClassName(qualifiedName(typeid(value)));
    }
    // The fully qualified name of a type.
    static std::string qualifiedName(const std::type_info& type);
};

}  // namespace fw

#define TP_CLASS_JOIN2(a, b) a##b
#define TP_CLASS_JOIN(a, b) TP_CLASS_JOIN2(a, b)
// In a class's source file: TP_REGISTER_CLASS(fw::Dispatcher);
#define TP_REGISTER_CLASS(Type)                                                \
    [[maybe_unused]] static const bool TP_CLASS_JOIN(tpRegistered, __LINE__) = \
        (::fw::ClassUtil::registerClass(#Type), true)
