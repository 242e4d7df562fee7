/*
 * Turns a tree of Values into tagged bytes and reads it back. Encoding and decoding are recursions
 * of the same shape: a tag byte chooses the case, and each list or record takes the next number
 * before its contents are handled. One met again is stored only as that number, so both sides must
 * count alike. The numbering lives in the encoder or decoder object and runs on from value to
 * value. Entries must therefore be decoded in the order they were encoded, with skip or poisonFrom
 * accounting for those left out.
 */
#include "runtime/storage/ValueCodec.h"

#include <bit>
#include <stdexcept>

namespace rt {

namespace {

// Seven bits go into each byte, lowest first, and the high bit says that more follow. 300 becomes
// 0xAC 0x02: its low seven bits 0x2C with 0x80 set, then 300 >> 7 = 2.
void putVarint(std::string& out, std::uint64_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}

void putFixed(std::string& out, std::uint64_t bits) {
    // Shifting fixes the byte order whatever the host's is: the double 1.0 ends in F0 3F.
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

void putBytes(std::string& out, std::string_view s) {
    putVarint(out, s.size());
    out.append(s);
}

// pos moves past each byte read even if the read then fails, so callers must give up on failure.
// At most ten bytes are taken (shifts 0 to 63); a tenth with its high bit set is refused.
bool getVarint(std::string_view in, std::size_t& pos, std::uint64_t& n) {
    n = 0;
    for (int shift = 0; shift < 64; shift += 7) {
        if (pos >= in.size()) return false;
        const auto byte = static_cast<unsigned char>(in[pos++]);
        n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return true;
    }
    return false;
}

bool getFixed(std::string_view in, std::size_t& pos, std::uint64_t& bits) {
    if (in.size() - pos < 8) return false;
    bits = 0;
    for (int i = 0; i < 8; ++i) bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += 8;
    return true;
}

bool getBytes(std::string_view in, std::size_t& pos, std::string& s) {
    std::uint64_t n = 0;
    // n is compared with what remains rather than added to pos, since pos + n could overflow for a
    // huge stored length.
    if (!getVarint(in, pos, n) || n > in.size() - pos) return false;
    s.assign(in.substr(pos, n));
    pos += n;
    return true;
}

}  // namespace

std::string ValueEncoder::encode(const Value& v) {
    std::string out;
    write(out, v, 0);
    return out;
}

void ValueEncoder::write(std::string& out, const Value& v, int depth) {
    // The outermost value has depth 0, so depth 1000 still passes and 1001 throws; read applies
    // the same limit.
    if (depth > MAX_DEPTH) throw std::length_error("values nested deeper than " + std::to_string(MAX_DEPTH));
    switch (v.type()) {
        case Value::Type::Undefined: out.push_back('U'); return;
        case Value::Type::Null: out.push_back('Z'); return;
        case Value::Type::Boolean: out.push_back(v.boolean() ? 'T' : 'F'); return;
        case Value::Type::Number:
            out.push_back('N');
            putFixed(out, std::bit_cast<std::uint64_t>(v.number()));
            return;
        case Value::Type::DateTime:
            out.push_back('D');
            putFixed(out, static_cast<std::uint64_t>(v.dateTime().ms));
            return;
        case Value::Type::Text:
            out.push_back('S');
            putBytes(out, v.text());
            return;
        case Value::Type::List:
        case Value::Type::Record: break;
    }
    // The address is the identity, so two equal but separate lists are both written out. Encoded
    // objects must live as long as the encoder is in use, or a new one at a reused address would
    // pass for the old.
    const void* identity = v.isList() ? static_cast<const void*>(v.listPtr().get()) : v.recordPtr().get();
    // A list whose only item is itself comes out as L, 1, P, 0: it already has number 0 when its
    // item is written.
    if (auto it = _written.find(identity); it != _written.end()) {
        out.push_back('P');
        putVarint(out, it->second);
        return;
    }
    // Numbered before the children, so that a child may point back at it.
    _written.emplace(identity, _count++);
    if (v.isList()) {
        const List& list = v.asList();
        out.push_back('L');
        putVarint(out, list.size());
        for (const Value& item : list) write(out, item, depth + 1);
    } else {
        const Record& record = v.asRecord();
        out.push_back('R');
        putVarint(out, record.size());
        for (const auto& [key, value] : record) {
            putBytes(out, key);
            write(out, value, depth + 1);
        }
    }
}

bool ValueDecoder::decode(std::string_view bytes, Value& out, std::string& error) {
    // Containers below this index belong to values decoded earlier and must survive a failure of
    // this one.
    const std::size_t first = _containers.size();
    std::size_t pos = 0;
    bool ok = read(bytes, pos, out, 0, error);
    if (ok && pos != bytes.size()) {
        error = "trailing bytes after the value";
        ok = false;
    }
    if (!ok) {
        // What a refused value had built may refer to itself and so outlive every reference;
        // nothing can reach it any more, so it is emptied.
        for (std::size_t i = first; i < _containers.size(); ++i) {
            const Value& c = _containers[i];
            if (c.isList())
                c.asList().clear();
            else if (c.isRecord())
                c.asRecord().clear();
        }
        // The numbers taken by the refused value remain in _containers; before going on to another
        // entry, the caller settles them with skip or poisonFrom.
        out = Value();
    }
    return ok;
}

bool ValueDecoder::read(std::string_view in, std::size_t& pos, Value& out, int depth, std::string& error) {
    if (depth > ValueEncoder::MAX_DEPTH) {
        error = "values nested too deep";
        return false;
    }
    if (pos >= in.size()) {
        error = "value cut short";
        return false;
    }
    const char tag = in[pos++];
    std::uint64_t n = 0;
    switch (tag) {
        case 'U': out = Value(); return true;
        case 'Z': out = Value(nullptr); return true;
        case 'F': out = Value(false); return true;
        case 'T': out = Value(true); return true;
        case 'N':
            if (!getFixed(in, pos, n)) break;
            out = Value(std::bit_cast<double>(n));
            return true;
        case 'D':
            if (!getFixed(in, pos, n)) break;
            out = Value(DateTime{static_cast<std::int64_t>(n)});
            return true;
        case 'S': {
            std::string s;
            if (!getBytes(in, pos, s)) break;
            out = Value(std::move(s));
            return true;
        }
        case 'P':
            if (!getVarint(in, pos, n)) break;
            if (n >= _containers.size()) {
                error = "reference to an unknown list or record";
                return false;
            }
            // Skipped numbers are held by undefined placeholders; from _poisonAt on, the numbering
            // itself is no longer known.
            if (n >= _poisonAt || _containers[n].isUndefined()) {
                error = "reference to a list or record of a damaged entry";
                return false;
            }
            out = _containers[n];
            return true;
        case 'L': {
            // Every item takes at least one byte: a larger count is damage, not a big list.
            if (!getVarint(in, pos, n) || n > in.size() - pos) break;
            auto list = std::make_shared<List>();
            _containers.emplace_back(list);
            list->items().reserve(n);
            for (std::uint64_t i = 0; i < n && !_cut; ++i) {
                Value item;
                if (!read(in, pos, item, depth + 1, error)) {
                    // A lenient read keeps the items so far and reports success. _cut then ends
                    // the loop of each enclosing container once it has taken in its partial child:
                    // with a bad item after 2, [1, [2, ?], 3] gives [1, [2]].
                    if (!_lenient) return false;
                    _cut = true;
                    break;
                }
                list->push(std::move(item));
            }
            out = Value(list);
            return true;
        }
        case 'R': {
            // A field takes at least two bytes, a key length and a value tag, so this bound is
            // loose but still stops absurd counts.
            if (!getVarint(in, pos, n) || n > in.size() - pos) break;
            auto record = std::make_shared<Record>();
            _containers.emplace_back(record);
            for (std::uint64_t i = 0; i < n && !_cut; ++i) {
                std::string key;
                Value value;
                const bool named = getBytes(in, pos, key);
                if (!named) error = "record field name cut short";
                if (!named || !read(in, pos, value, depth + 1, error)) {
                    if (!_lenient) return false;
                    _cut = true;
                    break;
                }
                record->set(key, std::move(value));
                // Never written: a second field of one name would drop the first's value unseen,
                // and with it any cycle that value holds.
                if (record->size() != i + 1) {
                    error = "record field named twice";
                    return false;
                }
            }
            out = Value(record);
            return true;
        }
        default: error = "unknown value tag " + std::to_string(static_cast<unsigned char>(tag)); return false;
    }
    error = "value cut short";
    return false;
}

Value ValueDecoder::salvage(std::string_view bytes) {
    ValueDecoder decoder;
    decoder._lenient = true;
    // Nothing is numbered yet, so _poisonAt becomes 0 and every reference fails.
    decoder.poisonFrom(0);
    Value out;
    std::size_t pos = 0;
    std::string error;
    if (!decoder.read(bytes, pos, out, 0, error)) return Value();
    return out;
}

void ValueDecoder::skip(std::size_t at, std::uint64_t introduced) {
    // Drops what a failed decode left, then adds undefined placeholders. With at 5 and introduced
    // 3 the size becomes 8: references to 5, 6 and 7 fail, and the next list read gets number 8.
    _containers.resize(std::min(at, _containers.size()));
    // A damaged count could ask for anything; beyond what any file holds, stop numbering.
    if (introduced > (1u << 26)) {
        poisonFrom(_containers.size());
        return;
    }
    _containers.resize(_containers.size() + introduced);
}

void ValueDecoder::poisonFrom(std::size_t at) {
    _containers.resize(std::min(at, _containers.size()));
    // The mark only moves down, so a later call cannot revive references already given up.
    _poisonAt = std::min(_poisonAt, _containers.size());
}

}  // namespace rt
