#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace rt {

// Milliseconds since the Unix epoch, UTC.
struct DateTime {
    std::int64_t ms = 0;
    friend bool operator==(DateTime, DateTime) = default;
};

struct Null {
    friend bool operator==(Null, Null) = default;
};

class List;
class Record;

// A dynamic value: what storage, the service, the level and strings files and the
// callbacks' argument records carry. Lists and records are shared by reference, so a
// copy of a Value that holds one sees later changes made through any other copy.
class Value {
public:
    enum class Type { Undefined, Null, Boolean, Number, Text, DateTime, List, Record };

    Value() = default;
    Value(std::nullptr_t) : _v(Null{}) {}
    Value(Null) : _v(Null{}) {}
    Value(bool b) : _v(b) {}
    Value(double n) : _v(n) {}
    Value(int n) : _v(static_cast<double>(n)) {}
    Value(unsigned n) : _v(static_cast<double>(n)) {}
    Value(long n) : _v(static_cast<double>(n)) {}
    Value(long long n) : _v(static_cast<double>(n)) {}
    Value(const char* s) : _v(std::string(s)) {}
    Value(std::string s) : _v(std::move(s)) {}
    Value(std::string_view s) : _v(std::string(s)) {}
    Value(DateTime d) : _v(d) {}
    Value(std::shared_ptr<List> l);
    Value(std::shared_ptr<Record> r);

    static Value list(std::initializer_list<Value> items = {});
    static Value record(std::initializer_list<std::pair<std::string, Value>> fields = {});

    Type type() const { return static_cast<Type>(_v.index()); }
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isNullish() const { return isUndefined() || isNull(); }
    bool isBool() const { return type() == Type::Boolean; }
    bool isNumber() const { return type() == Type::Number; }
    bool isText() const { return type() == Type::Text; }
    bool isDateTime() const { return type() == Type::DateTime; }
    bool isList() const { return type() == Type::List; }
    bool isRecord() const { return type() == Type::Record; }

    // Strict access: the held alternative, or std::bad_variant_access.
    bool boolean() const { return std::get<bool>(_v); }
    double number() const { return std::get<double>(_v); }
    const std::string& text() const { return std::get<std::string>(_v); }
    DateTime dateTime() const { return std::get<DateTime>(_v); }
    List& asList() const;
    Record& asRecord() const;
    std::shared_ptr<List> listPtr() const;
    std::shared_ptr<Record> recordPtr() const;

    // Script-style coercions. toNumber: undefined -> NaN, null -> 0, booleans 0/1, texts
    // parsed as decimal numbers after trimming blanks (empty -> 0, garbage -> NaN),
    // date-times their milliseconds, lists and records NaN.
    double toNumber() const;
    // toText: "undefined", "null", "true"/"false", numbers in their shortest form
    // ("3", "0.5", "NaN"), texts as they are, lists joined with ",", records "[object Object]".
    std::string toText() const;
    // toBoolean: undefined/null false, numbers non-zero and not NaN, texts non-empty,
    // date-times, lists and records true.
    bool toBoolean() const;

    // Record field access; on a non-record get() gives undefined and set() does nothing.
    Value get(std::string_view key) const;
    bool has(std::string_view key) const;
    void set(std::string_view key, Value v) const;
    // List item access; out of range gives undefined.
    Value at(std::size_t index) const;
    void push(Value v) const;
    // Items of a list or fields of a record; 0 for anything else.
    std::size_t size() const;

    // Primitives compare by value (NaN never equals), lists and records by identity.
    bool operator==(const Value& o) const;
    // Structural comparison through lists and records (records ignore field order).
    bool deepEquals(const Value& o) const;
    // A copy that shares no list or record with this one.
    Value deepCopy() const;

    // A readable dump for traces and test failures.
    std::string debugString() const;

private:
    std::variant<std::monostate, Null, bool, double, std::string, DateTime, std::shared_ptr<List>,
                 std::shared_ptr<Record>>
        _v;
};

class List {
public:
    List() = default;
    List(std::initializer_list<Value> items) : _items(items) {}

    std::size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    Value& operator[](std::size_t i) { return _items[i]; }
    const Value& operator[](std::size_t i) const { return _items[i]; }
    void push(Value v) { _items.push_back(std::move(v)); }
    void clear() { _items.clear(); }
    std::vector<Value>& items() { return _items; }
    const std::vector<Value>& items() const { return _items; }
    auto begin() { return _items.begin(); }
    auto end() { return _items.end(); }
    auto begin() const { return _items.begin(); }
    auto end() const { return _items.end(); }

private:
    std::vector<Value> _items;
};

// Fields keep the order in which they were first set.
class Record {
public:
    using Field = std::pair<std::string, Value>;

    Record() = default;
    Record(std::initializer_list<Field> fields);

    std::size_t size() const { return _fields.size(); }
    bool empty() const { return _fields.empty(); }
    Value* find(std::string_view key);
    const Value* find(std::string_view key) const;
    bool has(std::string_view key) const { return find(key) != nullptr; }
    Value get(std::string_view key) const;
    void set(std::string_view key, Value v);
    // The field, made undefined first when absent.
    Value& operator[](std::string_view key);
    bool erase(std::string_view key);
    void clear() { _fields.clear(); }
    const std::vector<Field>& fields() const { return _fields; }
    auto begin() const { return _fields.begin(); }
    auto end() const { return _fields.end(); }

private:
    std::vector<Field> _fields;
};

}  // namespace rt
