#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/Value.h"

namespace rt {

// AMF0 values and remoting packets over rt::Value.
//
// How the wire types map onto values:
//   number, boolean, null, undefined      the same kind of value
//   string, long string, XML document     text (written as a long string past 65535 bytes)
//   anonymous object, ECMA array          record (a record is always written as an object;
//                                         Writer::ecmaArray writes one as an ECMA array)
//   typed object                          record whose CLASS_NAME_KEY field holds the class
//                                         name; a record with that text field is written as
//                                         a typed object again
//   strict array                          list
//   date                                  date-time (the time-zone field is read and dropped,
//                                         written as 0 unless given)
//   reference                             the same shared list or record as the one referred to
//   unsupported                           undefined
// Movie clip, record set and the switch to AMF3 are refused.
//
// Decoding takes any byte string: nesting, lengths, counts and reference indexes are checked
// against the input, and a fault comes back as an error text, never as a crash. A reference
// to an object that is still being read (a cycle) is refused too, since values must stay
// acyclic. The reference table starts afresh for every packet header and message body.
class Amf0 {
public:
    static constexpr const char* CLASS_NAME_KEY = "@class";
    // A remoting answer to the request message with response URI "/1" is addressed to
    // "/1" + ON_RESULT (the result) or "/1" + ON_STATUS (a fault).
    static constexpr const char* ON_RESULT = "/onResult";
    static constexpr const char* ON_STATUS = "/onStatus";
    // Deeper nesting than this is refused when reading and when writing.
    static constexpr int MAX_DEPTH = 64;
    // More values than this in one read are refused, so that a small hostile input cannot
    // cost many times its size in memory.
    static constexpr std::size_t MAX_VALUES = 1 << 20;

    enum Marker : std::uint8_t {
        NUMBER = 0x00,
        BOOLEAN = 0x01,
        STRING = 0x02,
        OBJECT = 0x03,
        MOVIECLIP = 0x04,
        NULL_MARKER = 0x05,
        UNDEFINED = 0x06,
        REFERENCE = 0x07,
        ECMA_ARRAY = 0x08,
        OBJECT_END = 0x09,
        STRICT_ARRAY = 0x0A,
        DATE = 0x0B,
        LONG_STRING = 0x0C,
        UNSUPPORTED = 0x0D,
        RECORDSET = 0x0E,
        XML_DOCUMENT = 0x0F,
        TYPED_OBJECT = 0x10,
        AVMPLUS_OBJECT = 0x11,
    };

    struct Decoded {
        Value value;
        std::string error;  // empty on success
        bool ok() const { return error.empty(); }
    };

    struct Header {
        std::string name;
        bool mustUnderstand = false;
        Value value;
    };

    struct Message {
        std::string targetUri;
        std::string responseUri;
        Value body;
    };

    struct Packet {
        std::uint16_t version = 0;
        std::vector<Header> headers;
        std::vector<Message> messages;
    };

    struct DecodedPacket {
        Packet packet;
        std::string error;
        bool ok() const { return error.empty(); }
    };

    // Appends values to a byte string. Lists and records met twice are written as references
    // to their first appearance; a cycle or nesting past MAX_DEPTH fails the writer.
    class Writer {
    public:
        explicit Writer(std::string& out) : _out(out) {}

        Writer& value(const Value& v);
        Writer& ecmaArray(const Record& fields);
        Writer& date(DateTime t, std::int16_t timeZone = 0);
        // Starts a new reference table (between packet headers and bodies).
        void resetReferences();

        bool ok() const { return _error.empty(); }
        const std::string& error() const { return _error; }

        // Raw big-endian pieces, for packet framing.
        void u8(std::uint8_t v);
        void u16(std::uint16_t v);
        void u32(std::uint32_t v);
        void utf8(std::string_view s);  // u16 length and bytes

    private:
        void write(const Value& v, int depth);
        void properties(const Record& fields, int depth, bool skipClassName);
        bool enterComplex(const void* identity);
        void fail(std::string message);

        std::string& _out;
        std::string _error;
        std::vector<const void*> _table;
        std::vector<const void*> _open;
    };

    // One value; trailing bytes are an error.
    static Decoded decode(std::string_view bytes);
    // One value from `pos` on; `pos` moves past it.
    static Decoded decodeAt(std::string_view bytes, std::size_t& pos);
    static std::string encode(const Value& v, std::string* error = nullptr);

    static DecodedPacket decodePacket(std::string_view bytes);
    static std::string encodePacket(const Packet& packet, std::string* error = nullptr);
};

}  // namespace rt
