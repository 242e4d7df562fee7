#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frameworks/ui/UIValue.h"

namespace fw {

// An element's configuration: field names to values, in the order first set. Elements
// take the keys they know through their data (UIElement::setData).
class UIData {
public:
    using Field = std::pair<std::string, UIValue>;

    UIData() = default;
    UIData(std::initializer_list<Field> fields);
    // The fields of a runtime record (a stored player, say); anything else gives none.
    static UIData fromRecord(const rt::Value& record);

    // The value of `key` when present (neither undefined nor null), else null.
    const UIValue* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    void set(std::string_view key, UIValue value);
    bool erase(std::string_view key);

    std::size_t size() const { return _fields.size(); }
    bool empty() const { return _fields.empty(); }
    const std::vector<Field>& fields() const { return _fields; }

    // A copy of `under` with this record's present values laid over it.
    UIData mergedOver(const UIData& under) const;

private:
    std::vector<Field> _fields;
};

}  // namespace fw
