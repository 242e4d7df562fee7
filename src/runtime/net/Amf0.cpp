/*
 * Turns AMF0 byte strings into Value trees and back, and frames such values as packets of headers
 * and messages. Reading runs on a cursor that checks lengths before it moves and recurses for
 * nested values; writing walks the tree and appends to a caller's string. Both sides number lists
 * and records in the order in which they begin, so that a 16-bit index can stand for a repeated
 * one, and both keep a stack of those still open to detect cycles. The first error sticks, and the
 * static entry points check it before handing out a result.
 */
#include "runtime/net/Amf0.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "runtime/core/Utf8.h"

namespace rt {

namespace {

// Dates past this many milliseconds either side of the epoch are not dates (the script
// date range).
constexpr double MAX_DATE_MS = 8.64e15;

// Reads return false on failure and leave the cursor wherever it had got to, so a caller must stop
// at the first false. The starting position must not exceed the input size, or remaining() would
// wrap around, and the viewed bytes must outlive the reader.
class Reader {
public:
    Reader(std::string_view in, std::size_t pos) : _in(in), _pos(pos) {}

    std::size_t pos() const { return _pos; }
    const std::string& error() const { return _error; }
    bool failed() const { return !_error.empty(); }
    std::size_t remaining() const { return _in.size() - _pos; }
    // The value count is left alone, so MAX_VALUES limits a whole packet and not each header or
    // body.
    void resetReferences() {
        _table.clear();
        _open.clear();
    }

    // Returns false so that callers can return its result directly. The position is the one at the
    // moment of failure: a lone byte 0x11 yields "unsupported marker 17 at byte 1", because the
    // marker has been consumed by then.
    bool fail(const std::string& message) {
        if (_error.empty()) _error = message + " at byte " + std::to_string(_pos);
        return false;
    }

    // Comparing n with what is left, instead of adding it to _pos, means a huge length from the
    // input cannot overflow the sum.
    bool need(std::size_t n) { return n <= remaining() || fail("unexpected end of data"); }

    bool u8(std::uint8_t& v) {
        if (!need(1)) return false;
        v = static_cast<std::uint8_t>(_in[_pos++]);
        return true;
    }

    bool u16(std::uint16_t& v) {
        if (!need(2)) return false;
        v = static_cast<std::uint16_t>((byte(0) << 8) | byte(1));
        _pos += 2;
        return true;
    }

    bool u32(std::uint32_t& v) {
        if (!need(4)) return false;
        v = (static_cast<std::uint32_t>(byte(0)) << 24) | (static_cast<std::uint32_t>(byte(1)) << 16) |
            (static_cast<std::uint32_t>(byte(2)) << 8) | byte(3);
        _pos += 4;
        return true;
    }

    bool f64(double& v) {
        if (!need(8)) return false;
        std::uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits = (bits << 8) | byte(k);
        _pos += 8;
        v = std::bit_cast<double>(bits);
        return true;
    }

    bool bytes(std::size_t n, std::string& out) {
        if (!need(n)) return false;
        out = Utf8::repair(_in.substr(_pos, n));
        _pos += n;
        return true;
    }

    bool utf8(std::string& out) {
        std::uint16_t n = 0;
        return u16(n) && bytes(n, out);
    }

    bool longUtf8(std::string& out) {
        std::uint32_t n = 0;
        return u32(n) && bytes(n, out);
    }

    // Reads one marker and its payload, and comes back here through object() and strictArray()
    // with depth + 1. The outermost value has depth 0, so depth 64 is still read and 65 is
    // refused. References and nulls count toward MAX_VALUES like anything else.
    bool value(Value& out, int depth) {
        if (depth > Amf0::MAX_DEPTH) return fail("nesting too deep");
        if (++_values > Amf0::MAX_VALUES) return fail("too many values");
        std::uint8_t marker = 0;
        if (!u8(marker)) return false;
        switch (marker) {
            case Amf0::NUMBER: {
                double n = 0;
                if (!f64(n)) return false;
                out = Value(n);
                return true;
            }
            case Amf0::BOOLEAN: {
                std::uint8_t b = 0;
                if (!u8(b)) return false;
                out = Value(b != 0);
                return true;
            }
            case Amf0::STRING: {
                std::string s;
                if (!utf8(s)) return false;
                out = Value(std::move(s));
                return true;
            }
            case Amf0::LONG_STRING:
            case Amf0::XML_DOCUMENT: {
                std::string s;
                if (!longUtf8(s)) return false;
                out = Value(std::move(s));
                return true;
            }
            case Amf0::NULL_MARKER: out = Value(nullptr); return true;
            case Amf0::UNDEFINED:
            case Amf0::UNSUPPORTED: out = Value(); return true;
            case Amf0::OBJECT: return object(out, depth, nullptr);
            case Amf0::TYPED_OBJECT: {
                std::string className;
                if (!utf8(className)) return false;
                return object(out, depth, &className);
            }
            case Amf0::ECMA_ARRAY: {
                std::uint32_t count = 0;  // only a hint; the end marker closes the array
                if (!u32(count)) return false;
                return object(out, depth, nullptr);
            }
            case Amf0::STRICT_ARRAY: return strictArray(out, depth);
            case Amf0::DATE: {
                double ms = 0;
                std::uint16_t timeZone = 0;
                if (!f64(ms) || !u16(timeZone)) return false;
                // Checked before the cast below, since converting NaN or a double outside the
                // integer's range is undefined behaviour. The cast drops fractions toward zero, so
                // 1.9 becomes 1.
                if (!std::isfinite(ms) || std::fabs(ms) > MAX_DATE_MS) return fail("date out of range");
                out = Value(DateTime{static_cast<std::int64_t>(ms)});
                return true;
            }
            // Indexes follow the order in which objects began. In a list whose first item is a
            // record, the list is 0 and the record 1, so a second item 07 00 01 shares that
            // record, while 07 00 00 names the list itself, still open, and fails as a cycle.
            case Amf0::REFERENCE: {
                std::uint16_t index = 0;
                if (!u16(index)) return false;
                if (index >= _table.size()) return fail("reference to an unknown object");
                const Value& target = _table[index];
                const void* identity = target.isList() ? static_cast<const void*>(target.listPtr().get())
                                                       : static_cast<const void*>(target.recordPtr().get());
                if (std::find(_open.begin(), _open.end(), identity) != _open.end()) return fail("cyclic reference");
                out = target;
                return true;
            }
            case Amf0::OBJECT_END: return fail("object end outside an object");
            default: return fail("unsupported marker " + std::to_string(marker));
        }
    }

private:
    // Unchecked, so need() must have covered _pos + k first. The cast keeps bytes from 0x80 up
    // from being sign-extended where char is signed.
    unsigned byte(int k) const { return static_cast<unsigned char>(_in[_pos + k]); }

    bool object(Value& out, int depth, const std::string* className) {
        auto record = std::make_shared<Record>();
        if (className) record->set(Amf0::CLASS_NAME_KEY, Value(*className));
        // Registered before its fields are read, because a nested object must get a higher index
        // than its parent. The table shares the record, so a later reference sees the fields added
        // after this point.
        _table.emplace_back(record);
        _open.push_back(record.get());
        for (;;) {
            std::string key;
            if (!utf8(key)) return false;
            if (key.empty()) {
                if (!need(1)) return false;
                // Only peeks: an empty key ends the object just when the end marker follows. With
                // 00 00 05 the cursor stays on 05, and value() reads it as null for a property
                // with an empty name.
                if (static_cast<std::uint8_t>(_in[_pos]) == Amf0::OBJECT_END) {
                    ++_pos;
                    break;
                }
            }
            Value item;
            if (!value(item, depth + 1)) return false;
            record->set(key, std::move(item));
        }
        _open.pop_back();
        out = Value(std::move(record));
        return true;
    }

    bool strictArray(Value& out, int depth) {
        std::uint32_t count = 0;
        if (!u32(count)) return false;
        // Every item takes at least its marker byte.
        if (count > remaining()) return fail("array longer than the data");
        auto list = std::make_shared<List>();
        // The check above bounds this allocation: a count of 0xFFFFFFFF with ten bytes left fails
        // before any memory is reserved for it.
        list->items().reserve(count);
        _table.emplace_back(list);
        _open.push_back(list.get());
        for (std::uint32_t k = 0; k < count; ++k) {
            Value item;
            if (!value(item, depth + 1)) return false;
            list->push(std::move(item));
        }
        _open.pop_back();
        out = Value(std::move(list));
        return true;
    }

    std::string_view _in;
    std::size_t _pos;
    std::string _error;
    std::vector<Value> _table;
    // Addresses of the objects whose contents are still being read, innermost last. The raw
    // pointers stay valid because _table owns a share of each object.
    std::vector<const void*> _open;
    std::size_t _values = 0;
};

}  // namespace

// --- Writer ---

void Amf0::Writer::u8(std::uint8_t v) { _out += static_cast<char>(v); }

void Amf0::Writer::u16(std::uint16_t v) {
    _out += static_cast<char>(v >> 8);
    _out += static_cast<char>(v & 0xFF);
}

void Amf0::Writer::u32(std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) _out += static_cast<char>((v >> shift) & 0xFF);
}

// The limit counts bytes, not characters. An over-long text fails the writer and appends nothing.
void Amf0::Writer::utf8(std::string_view s) {
    if (s.size() > 0xFFFF) {
        fail("text too long for a short string");
        return;
    }
    u16(static_cast<std::uint16_t>(s.size()));
    _out.append(s);
}

void Amf0::Writer::fail(std::string message) {
    if (_error.empty()) _error = std::move(message);
}

void Amf0::Writer::resetReferences() {
    _table.clear();
    _open.clear();
}

// Errors stick in the writer, so a chain of calls can be checked once with ok(). After a failure
// the output may end in the middle of a value and must be discarded.
Amf0::Writer& Amf0::Writer::value(const Value& v) {
    write(v, 0);
    return *this;
}

Amf0::Writer& Amf0::Writer::date(DateTime t, std::int16_t timeZone) {
    u8(DATE);
    const auto bits = std::bit_cast<std::uint64_t>(static_cast<double>(t.ms));
    for (int shift = 56; shift >= 0; shift -= 8) _out += static_cast<char>((bits >> shift) & 0xFF);
    u16(static_cast<std::uint16_t>(timeZone));
    return *this;
}

// A class name field stays an ordinary property here, since an ECMA array has no slot for it. A
// record already written since the last reset becomes a reference instead.
Amf0::Writer& Amf0::Writer::ecmaArray(const Record& fields) {
    if (!enterComplex(&fields)) return *this;
    u8(ECMA_ARRAY);
    u32(static_cast<std::uint32_t>(fields.size()));
    properties(fields, 0, false);
    _open.pop_back();
    return *this;
}

// Writes a reference and returns false when the object was written before; otherwise
// registers it as open and returns true (the caller writes it and closes it).
bool Amf0::Writer::enterComplex(const void* identity) {
    // An open object is in _table as well, so this test has to come first; otherwise a cycle would
    // be written as a reference to an unfinished object, which the Reader refuses.
    if (std::find(_open.begin(), _open.end(), identity) != _open.end()) {
        fail("cyclic value");
        return false;
    }
    const auto it = std::find(_table.begin(), _table.end(), identity);
    // An index past 65535 does not fit a reference, so such an object is written in full again. It
    // then gets another table entry, which keeps later indexes in step with the Reader, where each
    // written copy is numbered.
    if (it != _table.end() && it - _table.begin() <= 0xFFFF) {
        u8(REFERENCE);
        u16(static_cast<std::uint16_t>(it - _table.begin()));
        return false;
    }
    // Identity is the address, so objects must stay alive and in place until the next reset; a new
    // one at a reused address would pass for the old one.
    _table.push_back(identity);
    _open.push_back(identity);
    return true;
}

void Amf0::Writer::properties(const Record& fields, int depth, bool skipClassName) {
    for (const auto& [key, item] : fields) {
        if (skipClassName && key == CLASS_NAME_KEY) continue;
        // An empty key would read back as the end of the object.
        if (key.empty()) {
            fail("empty property name");
            return;
        }
        utf8(key);
        write(item, depth + 1);
        if (!ok()) return;
    }
    // An empty key and the end marker, the three bytes 00 00 09 that Reader::object() looks for.
    u16(0);
    u8(OBJECT_END);
}

void Amf0::Writer::write(const Value& v, int depth) {
    if (!ok()) return;
    if (depth > MAX_DEPTH) {
        fail("value nested too deep");
        return;
    }
    switch (v.type()) {
        case Value::Type::Undefined: u8(UNDEFINED); break;
        case Value::Type::Null: u8(NULL_MARKER); break;
        case Value::Type::Boolean:
            u8(BOOLEAN);
            u8(v.boolean() ? 1 : 0);
            break;
        case Value::Type::Number: {
            u8(NUMBER);
            const auto bits = std::bit_cast<std::uint64_t>(v.number());
            for (int shift = 56; shift >= 0; shift -= 8) _out += static_cast<char>((bits >> shift) & 0xFF);
            break;
        }
        case Value::Type::Text: {
            const std::string& s = v.text();
            if (s.size() <= 0xFFFF) {
                u8(STRING);
                utf8(s);
            } else if (s.size() <= std::numeric_limits<std::uint32_t>::max()) {
                u8(LONG_STRING);
                u32(static_cast<std::uint32_t>(s.size()));
                _out.append(s);
            } else {
                fail("text too long");
            }
            break;
        }
        case Value::Type::DateTime: date(v.dateTime()); break;
        case Value::Type::List: {
            const List& list = v.asList();
            if (!enterComplex(&list)) break;
            u8(STRICT_ARRAY);
            u32(static_cast<std::uint32_t>(list.size()));
            for (const Value& item : list) {
                write(item, depth + 1);
                if (!ok()) return;
            }
            _open.pop_back();
            break;
        }
        case Value::Type::Record: {
            const Record& record = v.asRecord();
            if (!enterComplex(&record)) break;
            // Only a text field makes a typed object; with any other type the key is written like
            // the rest.
            const Value* className = record.find(CLASS_NAME_KEY);
            if (className && className->isText()) {
                u8(TYPED_OBJECT);
                utf8(className->text());
                properties(record, depth, true);
            } else {
                u8(OBJECT);
                properties(record, depth, false);
            }
            _open.pop_back();
            break;
        }
    }
}

// --- values ---

Amf0::Decoded Amf0::decodeAt(std::string_view bytes, std::size_t& pos) {
    Decoded result;
    // A position equal to the size passes and then fails in the Reader as an unexpected end. On
    // failure pos keeps its old value. Each call has its own reference table, so references cannot
    // reach back to an earlier call.
    if (pos > bytes.size()) {
        result.error = "position past the end";
        return result;
    }
    Reader reader(bytes, pos);
    if (!reader.value(result.value, 0)) {
        result.error = reader.error();
        result.value = Value();
        return result;
    }
    pos = reader.pos();
    return result;
}

Amf0::Decoded Amf0::decode(std::string_view bytes) {
    std::size_t pos = 0;
    Decoded result = decodeAt(bytes, pos);
    if (result.ok() && pos != bytes.size()) {
        result.error = "trailing bytes after the value at byte " + std::to_string(pos);
        result.value = Value();
    }
    return result;
}

// Returns an empty string on failure. A success yields at least a marker byte, so an empty result
// is unambiguous even when error is null.
std::string Amf0::encode(const Value& v, std::string* error) {
    std::string out;
    Writer writer(out);
    writer.value(v);
    if (!writer.ok()) {
        if (error) *error = writer.error();
        return {};
    }
    return out;
}

// --- packets ---

Amf0::DecodedPacket Amf0::decodePacket(std::string_view bytes) {
    DecodedPacket result;
    Reader r(bytes, 0);
    Packet& p = result.packet;
    auto failed = [&]() -> DecodedPacket& {
        result.error = r.error();
        result.packet = Packet();
        return result;
    };

    std::uint16_t count = 0;
    if (!r.u16(p.version)) return failed();
    if (p.version != 0 && p.version != 3) {
        r.fail("unknown packet version " + std::to_string(p.version));
        return failed();
    }
    if (!r.u16(count)) return failed();
    for (std::uint16_t k = 0; k < count; ++k) {
        Header h;
        std::uint8_t must = 0;
        std::uint32_t length = 0;  // often unknown (all ones); the value carries its own size
        if (!r.utf8(h.name) || !r.u8(must) || !r.u32(length)) return failed();
        h.mustUnderstand = must != 0;
        r.resetReferences();
        if (!r.value(h.value, 0)) return failed();
        p.headers.push_back(std::move(h));
    }
    if (!r.u16(count)) return failed();
    for (std::uint16_t k = 0; k < count; ++k) {
        Message m;
        std::uint32_t length = 0;
        if (!r.utf8(m.targetUri) || !r.utf8(m.responseUri) || !r.u32(length)) return failed();
        r.resetReferences();
        if (!r.value(m.body, 0)) return failed();
        p.messages.push_back(std::move(m));
    }
    if (r.remaining() != 0) {
        r.fail("trailing bytes after the packet");
        return failed();
    }
    return result;
}

std::string Amf0::encodePacket(const Packet& packet, std::string* error) {
    std::string out;
    Writer w(out);
    // Reserves four bytes, writes the value, then fills in its length. The place is kept as an
    // index because out may reallocate while it grows. A null written after a placeholder at 10
    // ends at 15, giving 15 - 10 - 4 = 1.
    auto withLength = [&](const Value& v) {
        const std::size_t lengthAt = out.size();
        w.u32(0);
        w.resetReferences();
        w.value(v);
        const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - lengthAt - 4, 0xFFFFFFFFu));
        for (int k = 0; k < 4; ++k) out[lengthAt + k] = static_cast<char>((length >> (24 - 8 * k)) & 0xFF);
    };
    auto tooMany = [&](std::size_t n) {
        if (n <= 0xFFFF) return false;
        if (error) *error = "too many packet entries";
        return true;
    };
    // Tested before the casts to 16 bits, which would turn 65536 entries into a count of 0.
    if (tooMany(packet.headers.size()) || tooMany(packet.messages.size())) return {};

    w.u16(packet.version);
    w.u16(static_cast<std::uint16_t>(packet.headers.size()));
    for (const Header& h : packet.headers) {
        w.utf8(h.name);
        w.u8(h.mustUnderstand ? 1 : 0);
        withLength(h.value);
    }
    w.u16(static_cast<std::uint16_t>(packet.messages.size()));
    for (const Message& m : packet.messages) {
        w.utf8(m.targetUri);
        w.utf8(m.responseUri);
        withLength(m.body);
    }
    // One check is enough for the whole packet, because resetReferences() clears the tables but
    // not the error.
    if (!w.ok()) {
        if (error) *error = w.error();
        return {};
    }
    return out;
}

}  // namespace rt
