/*
 * Keeps named values in a list searched from the front. Writing an existing key replaces its value
 * in place, so each key occurs once and holds its first position, while lookups treat an undefined
 * or null value as absent.
 */
#include "frameworks/ui/UIData.h"

namespace fw {

UIData::UIData(std::initializer_list<Field> fields) {
    _fields.reserve(fields.size());
    // Going through set() lets the last value win when the list repeats a key.
    for (const auto& f : fields) set(f.first, f.second);
}

UIData UIData::fromRecord(const rt::Value& record) {
    UIData out;
    if (!record.isRecord()) return out;
    for (const auto& [key, value] : record.asRecord()) out.set(key, UIValue(value));
    return out;
}

const UIValue* UIData::find(std::string_view key) const {
    for (const auto& f : _fields)
        if (f.first == key) return f.second.present() ? &f.second : nullptr;
    return nullptr;
}

void UIData::set(std::string_view key, UIValue value) {
    for (auto& f : _fields)
        if (f.first == key) {
            f.second = std::move(value);
            return;
        }
    _fields.emplace_back(std::string(key), std::move(value));
}

bool UIData::erase(std::string_view key) {
    for (auto it = _fields.begin(); it != _fields.end(); ++it)
        if (it->first == key) {
            // Erasing invalidates the iterator, so the loop must end here.
            _fields.erase(it);
            return true;
        }
    return false;
}

UIData UIData::mergedOver(const UIData& under) const {
    UIData out = under;
    // Skipping absent values keeps a null from hiding what lies below: {a: null, b: 2} over {a: 1}
    // gives a 1 and b 2.
    for (const auto& f : _fields)
        if (f.second.present()) out.set(f.first, f.second);
    return out;
}

}  // namespace fw
