/*
 * Sorts a runtime value into the matching variant alternative and names the alternative held.
 */
#include "frameworks/ui/UIValue.h"

namespace fw {

UIValue::UIValue(const rt::Value& v) {
    switch (v.type()) {
        // Leaves the variant at its first, empty alternative, so present() is false.
        case rt::Value::Type::Undefined: break;
        case rt::Value::Type::Null: _v = rt::Null{}; break;
        case rt::Value::Type::Boolean: _v = v.boolean(); break;
        case rt::Value::Type::Number: _v = v.number(); break;
        case rt::Value::Type::Text: _v = v.text(); break;
        default: _v = v; break;
    }
}

const char* UIValue::typeName() const {
    // The numbers follow the order of alternatives in Variant; reordering those means renumbering
    // here. Indexes 5 to 8 are the four handler types.
    switch (_v.index()) {
        case 0: return "undefined";
        case 1: return "null";
        case 2: return "flag";
        case 3: return "number";
        case 4: return "text";
        case 5:
        case 6:
        case 7:
        case 8: return "function";
        case 9: return "item kind";
        default: return "value";
    }
}

}  // namespace fw
