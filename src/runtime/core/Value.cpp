/*
 * Converts dynamic values to numbers, texts and booleans, compares, copies and dumps them, and
 * keeps the fields of records. Each conversion switches on the held type and hands the harder
 * cases to file-local helpers that parse or lay out numbers. Lists and records are walked by
 * recursion, and the walks that join, compare or dump each have their own guard against a value
 * that contains itself. Record operations go through a linear search by name, which keeps names
 * unique and fields in the order of their first setting.
 */
#include "runtime/core/Value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace rt {

// A null pointer is stored as Null rather than as a List alternative, because asList()
// dereferences the held pointer without a check.
Value::Value(std::shared_ptr<List> l) {
    if (l)
        _v = std::move(l);
    else
        _v = Null{};
}

Value::Value(std::shared_ptr<Record> r) {
    if (r)
        _v = std::move(r);
    else
        _v = Null{};
}

// The items are copied, but a list or record among them is still shared with the caller's value.
Value Value::list(std::initializer_list<Value> items) { return Value(std::make_shared<List>(items)); }

// Fields go through Record::set, so a repeated name keeps its first place and takes the last
// value: a=1, b=2, a=3 gives a=3, b=2.
Value Value::record(std::initializer_list<std::pair<std::string, Value>> fields) {
    auto r = std::make_shared<Record>();
    for (const auto& f : fields) r->set(f.first, f.second);
    return Value(std::move(r));
}

// Constness covers only the handle: a const Value still gives write access to the shared list.
List& Value::asList() const { return *std::get<std::shared_ptr<List>>(_v); }
Record& Value::asRecord() const { return *std::get<std::shared_ptr<Record>>(_v); }

// Shares ownership with this value, and gives null for any other type where asList() would throw.
std::shared_ptr<List> Value::listPtr() const {
    if (auto p = std::get_if<std::shared_ptr<List>>(&_v)) return *p;
    return nullptr;
}

std::shared_ptr<Record> Value::recordPtr() const {
    if (auto p = std::get_if<std::shared_ptr<Record>>(&_v)) return *p;
    return nullptr;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Takes blanks and one sign off first, then tries "Infinity", hexadecimal and decimal in that
// order. " -0x1F " becomes "0x1F" with the sign noted, and ends as -31.
double parseNumber(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    if (s.empty()) return 0.0;
    std::string_view body = s;
    bool negative = false;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    // Has to come before the character check below, which turns away letters other than e and E.
    if (body == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // A bare "0x" is too short for this branch and becomes NaN at the character check, because of
    // its 'x'.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        double v = 0;
        for (char c : body.substr(2)) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::numeric_limits<double>::quiet_NaN();
            // For "1F" the running value is 1, then 1 * 16 + 15 = 31. Summing in a double lets
            // long inputs lose low digits instead of wrapping round.
            v = v * 16 + d;
        }
        return negative ? -v : v;
    }
    // from_chars rejects a leading '+', and "inf"/"nan" spellings are not numbers here.
    for (char c : body)
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-'))
            return std::numeric_limits<double>::quiet_NaN();
    double v = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // Overflow to infinity, underflow to zero, as a script would.
        v = std::strtod(std::string(body).c_str(), nullptr);
    } else if (ec != std::errc() || ptr != body.data() + body.size()) {
        // The whole body must be used up: "1.5.2" stops at the second point and is NaN, not 1.5.
        return std::numeric_limits<double>::quiet_NaN();
    }
    return negative ? -v : v;
}

std::string numberText(double n) {
    if (std::isnan(n)) return "NaN";
    if (std::isinf(n)) return n > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to 0 too, so it prints without a sign.
    if (n == 0) return "0";
    // The shortest digits that read back the same, laid out as a script does: plain
    // notation while the decimal exponent lies in [-7, 21), an exponent only beyond.
    char buf[64];
    // The sign is left out here and put back when `out` is started, so the digits can be cut up
    // without regard to it.
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(n), std::chars_format::scientific);
    (void)ec;
    // For 1234.5 this is "1.2345e+03", which gives digits "12345", k = 5 and point = 4.
    const std::string sci(buf, ptr);
    const std::size_t e = sci.find('e');
    std::string digits = sci.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // drop the point after the first digit
    const int k = static_cast<int>(digits.size());
    const int point = std::atoi(sci.c_str() + e + 1) + 1;  // digits before the decimal point
    std::string out = n < 0 ? "-" : "";
    // A whole number, padded with zeros up to the point: 1500 has digits "15" and point 4, so two
    // zeros follow.
    if (k <= point && point <= 21) {
        out += digits + std::string(static_cast<std::size_t>(point - k), '0');
    } else if (0 < point && point <= 21) {
        // The point falls inside the digits: "12345" with point 4 becomes "1234.5".
        out += digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    } else if (-6 < point && point <= 0) {
        // Zeros go between the point and the digits: 0.00012 has digits "12" and point -3, which
        // gives "0." + "000" + "12".
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else {
        // Rebuilding the exponent drops the zero padding of to_chars: 1.5e-07 comes out as
        // "1.5e-7".
        out += digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += (point - 1 < 0 ? "e-" : "e+") + std::to_string(std::abs(point - 1));
    }
    return out;
}

}  // namespace

double Value::toNumber() const {
    switch (type()) {
        case Type::Undefined: return std::numeric_limits<double>::quiet_NaN();
        case Type::Null: return 0.0;
        case Type::Boolean: return boolean() ? 1.0 : 0.0;
        case Type::Number: return number();
        case Type::Text: return parseNumber(text());
        case Type::DateTime: return static_cast<double>(dateTime().ms);
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

std::string Value::toText() const {
    switch (type()) {
        case Type::Undefined: return "undefined";
        case Type::Null: return "null";
        case Type::Boolean: return boolean() ? "true" : "false";
        case Type::Number: return numberText(number());
        case Type::Text: return text();
        case Type::DateTime: return numberText(static_cast<double>(dateTime().ms));
        case Type::List: {
            // A list that holds itself joins as empty where it recurs, as a script would.
            thread_local std::vector<const List*> joining;
            const List* self = &asList();
            if (std::find(joining.begin(), joining.end(), self) != joining.end()) return {};
            // Holds only the lists now being joined, outermost first. A list that appears twice
            // side by side is therefore joined both times, and only one nested in itself is
            // skipped: a = [1, a, 2] gives "1,,2".
            joining.push_back(self);
            std::string out;
            bool first = true;
            for (const auto& item : *self) {
                if (!first) out += ',';
                first = false;
                // Undefined and null items add nothing but keep their comma, so [1, null, 2] also
                // gives "1,,2".
                if (!item.isNullish()) out += item.toText();
            }
            joining.pop_back();
            return out;
        }
        case Type::Record: return "[object Object]";
    }
    return {};
}

bool Value::toBoolean() const {
    switch (type()) {
        case Type::Undefined:
        case Type::Null: return false;
        case Type::Boolean: return boolean();
        case Type::Number: return number() != 0 && !std::isnan(number());
        case Type::Text: return !text().empty();
        default: return true;
    }
}

Value Value::get(std::string_view key) const {
    if (!isRecord()) return {};
    return asRecord().get(key);
}

bool Value::has(std::string_view key) const { return isRecord() && asRecord().has(key); }

// Const because only the shared record changes, not this handle; other values that hold the same
// record see the new field.
void Value::set(std::string_view key, Value v) const {
    if (isRecord()) asRecord().set(key, std::move(v));
}

Value Value::at(std::size_t index) const {
    if (!isList() || index >= asList().size()) return {};
    return asList()[index];
}

void Value::push(Value v) const {
    if (isList()) asList().push(std::move(v));
}

std::size_t Value::size() const {
    if (isList()) return asList().size();
    if (isRecord()) return asRecord().size();
    return 0;
}

bool Value::operator==(const Value& o) const {
    if (type() != o.type()) return false;
    return _v == o._v;  // doubles compare as IEEE (NaN unequal); pointers by identity
}

namespace {

bool deepEq(const Value& a, const Value& b, int depth) {
    // Ends the walk for two separate structures that contain themselves. Anything nested deeper
    // than 256 levels counts as unequal.
    if (depth > 256) return false;
    if (a.type() != b.type()) return false;
    if (a.isList()) {
        const auto& la = a.asList();
        const auto& lb = b.asList();
        // The same list is equal to itself without a look inside, even when it holds a NaN, which
        // would make it differ from its own deep copy.
        if (&la == &lb) return true;
        if (la.size() != lb.size()) return false;
        for (std::size_t i = 0; i < la.size(); ++i)
            if (!deepEq(la[i], lb[i], depth + 1)) return false;
        return true;
    }
    if (a.isRecord()) {
        const auto& ra = a.asRecord();
        const auto& rb = b.asRecord();
        if (&ra == &rb) return true;
        if (ra.size() != rb.size()) return false;
        // Checking one way is enough: the sizes match and names are unique within a record, so no
        // field of `rb` can be left over.
        for (const auto& [k, v] : ra) {
            const Value* other = rb.find(k);
            if (!other || !deepEq(v, *other, depth + 1)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

bool Value::deepEquals(const Value& o) const { return deepEq(*this, o, 0); }

// Each occurrence is copied on its own, so a list held in two places becomes two separate lists in
// the copy.
Value Value::deepCopy() const {
    if (isList()) {
        auto l = std::make_shared<List>();
        for (const auto& item : asList()) l->push(item.deepCopy());
        return Value(std::move(l));
    }
    if (isRecord()) {
        auto r = std::make_shared<Record>();
        for (const auto& [k, v] : asRecord()) r->set(k, v.deepCopy());
        return Value(std::move(r));
    }
    return *this;
}

namespace {

// `seen` holds the lists and records that are open on the current path. Each is erased once its
// closing bracket is written, so a shared but not nested one is printed in full every time.
void dump(const Value& v, std::string& out, std::unordered_set<const void*>& seen) {
    switch (v.type()) {
        case Value::Type::Text:
            out += '"';
            out += v.text();
            out += '"';
            return;
        case Value::Type::DateTime: out += "date(" + std::to_string(v.dateTime().ms) + ")"; return;
        case Value::Type::List: {
            if (!seen.insert(&v.asList()).second) {
                out += "[...]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& item : v.asList()) {
                if (!first) out += ", ";
                first = false;
                dump(item, out, seen);
            }
            out += ']';
            seen.erase(&v.asList());
            return;
        }
        case Value::Type::Record: {
            if (!seen.insert(&v.asRecord()).second) {
                out += "{...}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [k, item] : v.asRecord()) {
                if (!first) out += ", ";
                first = false;
                out += k;
                out += ": ";
                dump(item, out, seen);
            }
            out += '}';
            seen.erase(&v.asRecord());
            return;
        }
        default: out += v.toText();
    }
}

}  // namespace

std::string Value::debugString() const {
    std::string out;
    std::unordered_set<const void*> seen;
    dump(*this, out, seen);
    return out;
}

Record::Record(std::initializer_list<Field> fields) {
    for (const auto& f : fields) set(f.first, f.second);
}

// The pointer aims into the field vector, so adding or erasing a field can leave it dangling.
Value* Record::find(std::string_view key) {
    for (auto& f : _fields)
        if (f.first == key) return &f.second;
    return nullptr;
}

const Value* Record::find(std::string_view key) const {
    for (const auto& f : _fields)
        if (f.first == key) return &f.second;
    return nullptr;
}

// An absent field and one set to undefined look the same here; has() tells them apart.
Value Record::get(std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : Value();
}

// Replacing in place keeps the field's position; only a new name goes to the end.
void Record::set(std::string_view key, Value v) {
    if (Value* existing = find(key))
        *existing = std::move(v);
    else
        _fields.emplace_back(std::string(key), std::move(v));
}

// The reference holds only until the next field is added or erased, as the vector may move its
// contents.
Value& Record::operator[](std::string_view key) {
    if (Value* existing = find(key)) return *existing;
    _fields.emplace_back(std::string(key), Value());
    return _fields.back().second;
}

bool Record::erase(std::string_view key) {
    for (auto it = _fields.begin(); it != _fields.end(); ++it) {
        if (it->first == key) {
            _fields.erase(it);
            // Leaves at once because the erase invalidates `it`; names are unique, so there is no
            // second match to look for.
            return true;
        }
    }
    return false;
}

}  // namespace rt
