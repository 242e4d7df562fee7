#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/core/Value.h"

namespace rt {

// The stored form of Values: a compact binary form that gives back every value exactly
// (numbers by their bit pattern, so -0 and NaN too; texts as their bytes; date-times to the
// millisecond; record fields in order).
//
//   'U' undefined   'Z' null   'F' false   'T' true
//   'N' number: 8 bytes, IEEE 754 bits, little-endian
//   'D' date-time: 8 bytes, signed milliseconds, little-endian
//   'S' text: length (LEB128), bytes
//   'L' list: count (LEB128), items
//   'R' record: count (LEB128), then per field key length (LEB128), key bytes, value
//   'P' a list or record written before: its number (LEB128) in the order written
//
// One encoder or decoder serves a whole storage, so a list or record reached twice, from
// two entries or from within itself, is written once and read back as one shared object.
class ValueEncoder {
public:
    // Throws std::length_error for nesting deeper than MAX_DEPTH.
    std::string encode(const Value& v);
    // Lists and records numbered so far: an entry brings in the difference.
    std::uint64_t containers() const { return _count; }

    static constexpr int MAX_DEPTH = 1000;

private:
    void write(std::string& out, const Value& v, int depth);
    std::unordered_map<const void*, std::uint64_t> _written;
    std::uint64_t _count = 0;
};

class ValueDecoder {
public:
    // False, with a reason, for bytes that are not a whole encoded value.
    bool decode(std::string_view bytes, Value& out, std::string& error);

    // Where the numbering stands, before an entry is decoded.
    std::size_t mark() const { return _containers.size(); }
    // An entry left out: the numbering goes on as if its `introduced` lists and records had
    // been read, and a later reference to one of them fails rather than finding another.
    void skip(std::size_t mark, std::uint64_t introduced);
    // The same when the count is not known: every reference from `mark` on fails.
    void poisonFrom(std::size_t mark);

    // What can be read of damaged bytes: every list and record up to its first item that
    // fails (that item left out, a list or record within it cut the same way); undefined
    // when not even the first value's start can be read. References are not followed.
    static Value salvage(std::string_view bytes);

private:
    bool read(std::string_view bytes, std::size_t& pos, Value& out, int depth, std::string& error);
    std::vector<Value> _containers;
    std::size_t _poisonAt = SIZE_MAX;
    bool _lenient = false;
    // Set when a lenient read stopped short: everything still open ends there.
    bool _cut = false;
};

}  // namespace rt
