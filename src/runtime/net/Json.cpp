/*
 * Converts between JSON text and Value trees. For reading, nlohmann's event parser feeds Builder,
 * which attaches each value to the innermost open container and stops at the first limit or syntax
 * error. For writing, toJson() copies a Value into an ordered JSON tree and stringify() prints it.
 * Both directions bound nesting by Json::MAX_DEPTH and give problems back as text.
 */
#include "runtime/net/Json.h"

#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

namespace rt {

namespace {

// Builds values straight from the parser's events, so that depth is checked before any
// nesting is built.
class Builder : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit Builder(std::size_t maxValues) : _left(maxValues) {}

    Value result;
    std::string error;

    bool null() override { return put(Value(nullptr)); }
    bool boolean(bool b) override { return put(Value(b)); }
    // Numbers are held as double, so integers past 2^53 may be rounded: 9007199254740993 is read
    // as 9007199254740992.
    bool number_integer(number_integer_t n) override { return put(Value(static_cast<double>(n))); }
    bool number_unsigned(number_unsigned_t n) override { return put(Value(static_cast<double>(n))); }
    bool number_float(number_float_t n, const string_t&) override { return put(Value(n)); }
    bool string(string_t& s) override { return put(Value(std::move(s))); }
    bool binary(binary_t&) override { return fail("binary values are not JSON"); }

    bool start_object(std::size_t) override { return open(Value(std::make_shared<Record>())); }
    bool key(string_t& k) override {
        _keys.back() = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value(std::make_shared<List>())); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        return fail(e.what());
    }

private:
    // Returning false makes the parser stop; the first message is the one kept.
    bool fail(std::string message) {
        if (error.empty()) error = std::move(message);
        return false;
    }

    // Containers count against the limit like scalars: [1,[2]] uses 4 values.
    bool put(Value v) {
        if (_left == 0) return fail("too many values");
        --_left;
        if (_stack.empty()) {
            result = std::move(v);
        } else if (_stack.back().isList()) {
            _stack.back().push(std::move(v));
        } else {
            _stack.back().set(_keys.back(), std::move(v));
        }
        return true;
    }

    // The container is attached to its parent while still empty and then filled through the copy
    // on _stack, which works only as long as both copies share one Record or List.
    bool open(Value container) {
        if (static_cast<int>(_stack.size()) >= Json::MAX_DEPTH) return fail("nesting too deep");
        if (!put(container)) return false;
        _stack.push_back(std::move(container));
        _keys.emplace_back();
        return true;
    }

    bool close() {
        _stack.pop_back();
        _keys.pop_back();
        return true;
    }

    // _stack and _keys grow and shrink together; the key slot of a list stays unused.
    std::vector<Value> _stack;
    std::vector<std::string> _keys;
    std::size_t _left;
};

// Records keep their field order in the text.
using OutJson = nlohmann::ordered_json;

// A failure can leave out partly filled, so the caller must drop it. Scalars in the deepest
// container that parse() accepts are at depth MAX_DEPTH, which still passes here.
bool toJson(const Value& v, OutJson& out, int depth, std::string& error) {
    if (depth > Json::MAX_DEPTH) {
        error = "value nested too deep";
        return false;
    }
    switch (v.type()) {
        case Value::Type::Undefined:
        case Value::Type::Null: out = nullptr; return true;
        case Value::Type::Boolean: out = v.boolean(); return true;
        case Value::Type::Number: {
            const double n = v.number();
            // JSON has no NaN or infinity, so these become null. The 2^53 bound below keeps the
            // integer cast exact and in range; 0.5 stays a double.
            if (!std::isfinite(n))
                out = nullptr;
            else if (n == std::trunc(n) && std::fabs(n) < 9007199254740992.0)
                out = static_cast<std::int64_t>(n);  // 3, not 3.0
            else
                out = n;
            return true;
        }
        case Value::Type::Text: out = v.text(); return true;
        // Read back, this is a plain number, not a date-time.
        case Value::Type::DateTime: out = v.dateTime().ms; return true;
        case Value::Type::List:
            out = OutJson::array();
            for (const Value& item : v.asList()) {
                OutJson j;
                if (!toJson(item, j, depth + 1, error)) return false;
                out.push_back(std::move(j));
            }
            return true;
        case Value::Type::Record:
            out = OutJson::object();
            for (const auto& [key, item] : v.asRecord()) {
                // An undefined field is left out, while an undefined list item becomes null, so
                // that later items keep their positions.
                if (item.isUndefined()) continue;
                OutJson j;
                if (!toJson(item, j, depth + 1, error)) return false;
                out[key] = std::move(j);
            }
            return true;
    }
    return true;
}

}  // namespace

Json::Parsed Json::parse(std::string_view text, std::size_t maxValues) {
    Builder builder(maxValues);
    Parsed parsed;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    } catch (const std::exception& e) {
        builder.error = e.what();
    }
    // Whatever was built before the fault stays in builder and is discarded with it.
    if (!ok) {
        parsed.error = builder.error.empty() ? "malformed JSON" : builder.error;
        return parsed;
    }
    parsed.value = std::move(builder.result);
    return parsed;
}

// Returns an empty string on failure, which JSON text never is; *error is written only then.
std::string Json::stringify(const Value& v, std::string* error) {
    OutJson j;
    std::string problem;
    if (!toJson(v, j, 0, problem)) {
        if (error) *error = problem;
        return {};
    }
    // Text that is not valid UTF-8 is written with U+FFFD rather than refused.
    return j.dump(-1, ' ', false, OutJson::error_handler_t::replace);
}

}  // namespace rt
