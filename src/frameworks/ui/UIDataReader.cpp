/*
 * Finds configuration values by key, in a record first and a default record second, and copies a
 * value out only when its kind fits. The typed readers go through get, which sets a bit for the
 * field it finds, so reportUnknown must run after the last read to trace what is left. Both
 * records are held by plain pointer and the bits follow field positions, so neither may go away or
 * change its fields meanwhile.
 */
#include "frameworks/ui/UIDataReader.h"

#include <cmath>

#include "runtime/core/Trace.h"

namespace fw {

UIDataReader::UIDataReader(const UIData& data, const UIData* defaults) : _data(&data), _defaults(defaults) {}

const UIValue* UIDataReader::lookup(const UIData* d, std::string_view key) { return d ? d->find(key) : nullptr; }

bool UIDataReader::markIn(const UIData* d, std::uint64_t& marks, std::string_view key) {
    if (!d) return false;
    const auto& fields = d->fields();
    // Bit i stands for field i, so a key at position 3 sets the value 8. The bound keeps the shift
    // below 64, the width of the mask, since a larger shift is undefined.
    for (std::size_t i = 0; i < fields.size() && i < MAX_MARKED; ++i)
        if (fields[i].first == key) {
            marks |= std::uint64_t{1} << i;
            return true;
        }
    return false;
}

void UIDataReader::markKnown(std::string_view key) {
    markIn(_data, _dataMarks, key);
    markIn(_defaults, _defaultMarks, key);
}

const UIValue* UIDataReader::get(std::string_view key) {
    markKnown(key);
    // A value in the record hides the default even when its kind is wrong: the typed readers then
    // refuse it and do not fall back.
    if (const UIValue* v = lookup(_data, key)) return v;
    return lookup(_defaults, key);
}

void UIDataReader::wrongKind(std::string_view key, const UIValue& v, const char* wanted) const {
    rt::Trace::write(std::string(_where) + ": \"" + std::string(key) + "\" wants a " + wanted + ", not a " +
                     v.typeName() + "; left as it was");
}

bool UIDataReader::number(std::string_view key, double& out) {
    const UIValue* v = get(key);
    if (!v) return false;
    if (const double* n = v->as<double>()) {
        out = *n;
        return true;
    }
    wrongKind(key, *v, "number");
    return false;
}

bool UIDataReader::integer(std::string_view key, std::int32_t& out) {
    const UIValue* v = get(key);
    if (!v) return false;
    const double* n = v->as<double>();
    // The range is checked before the cast because converting an out-of-range double is undefined.
    // A fraction is dropped, so 2.9 gives 2.
    if (n && std::isfinite(*n) && *n >= INT32_MIN && *n <= INT32_MAX) {
        out = static_cast<std::int32_t>(*n);
        return true;
    }
    wrongKind(key, *v, "whole number");
    return false;
}

bool UIDataReader::color(std::string_view key, std::uint32_t& out) {
    const UIValue* v = get(key);
    if (!v) return false;
    const double* n = v->as<double>();
    if (n && std::isfinite(*n) && *n >= 0 && *n <= 0xFFFFFF) {
        out = static_cast<std::uint32_t>(*n);
        return true;
    }
    wrongKind(key, *v, "colour 0 to 0xFFFFFF");
    return false;
}

bool UIDataReader::flag(std::string_view key, bool& out) {
    const UIValue* v = get(key);
    if (!v) return false;
    if (const bool* b = v->as<bool>()) {
        out = *b;
        return true;
    }
    wrongKind(key, *v, "flag");
    return false;
}

bool UIDataReader::text(std::string_view key, std::string& out) {
    const UIValue* v = get(key);
    if (!v) return false;
    if (const std::string* s = v->as<std::string>()) {
        out = *s;
        return true;
    }
    wrongKind(key, *v, "text");
    return false;
}

void UIDataReader::reportUnknown() const {
    auto report = [this](const UIData* d, std::uint64_t marks) {
        const auto& fields = d->fields();
        // Same bound as in markIn: later fields have no bit to test.
        for (std::size_t i = 0; i < fields.size() && i < MAX_MARKED; ++i)
            if (!(marks & (std::uint64_t{1} << i)))
                rt::Trace::write(std::string(_where) + ": unknown key \"" + fields[i].first + "\" ignored");
    };
    // A default record serves every kind of row, so keys that one kind leaves are normal.
    report(_data, _dataMarks);
}

}  // namespace fw
