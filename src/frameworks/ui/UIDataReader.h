#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frameworks/ui/UIData.h"

namespace fw {

// Reads an element's configuration from a record, or from a record laid over a default
// record (a list row over the list's defaults) without copying either. Each key read is
// marked; what no element of the chain read is reported by reportUnknown. A value of the
// wrong kind is traced and leaves the field as it was.
class UIDataReader {
public:
    explicit UIDataReader(const UIData& data, const UIData* defaults = nullptr);

    // The present value of `key` (the record's, else the default record's), or null.
    // Marks the key as known either way.
    const UIValue* get(std::string_view key);

    // Each writes `out` only when the key holds a value of the right kind; they return
    // whether it did.
    bool number(std::string_view key, double& out);
    bool integer(std::string_view key, std::int32_t& out);
    bool color(std::string_view key, std::uint32_t& out);
    bool flag(std::string_view key, bool& out);
    bool text(std::string_view key, std::string& out);
    template <class Handler>
    bool handler(std::string_view key, Handler& out) {
        const UIValue* v = get(key);
        if (!v) return false;
        if (const auto* h = v->as<Handler>()) {
            out = *h;
            return true;
        }
        wrongKind(key, *v, "function");
        return false;
    }

    // Marks a key as known without reading it (keys the caller itself consumed).
    void markKnown(std::string_view key);
    // Who reads, for trace lines ("UIBoxModel::data").
    void setWhere(std::string_view where) { _where = where; }
    // One trace line per key of the record (not of the defaults) that nobody read.
    void reportUnknown() const;
    void wrongKind(std::string_view key, const UIValue& v, const char* wanted) const;

private:
    static constexpr std::size_t MAX_MARKED = 64;
    bool markIn(const UIData* d, std::uint64_t& marks, std::string_view key);
    static const UIValue* lookup(const UIData* d, std::string_view key);

    const UIData* _data;
    const UIData* _defaults;
    std::uint64_t _dataMarks = 0;
    std::uint64_t _defaultMarks = 0;
    std::string_view _where = "UIElement::data";
};

}  // namespace fw
